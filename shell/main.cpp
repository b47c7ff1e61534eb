// Quorvellin: relays UDP datagrams to a serial port.
#include "platform/std_streams.h"
#include "platform/ui/toolkit.h"
#include "shell/bridge_app.h"

namespace {
CBridgeApp theApp;
}

// theApp opens nothing as it is made: the standard streams are open before anything is.
int main(int argc, char** argv) {
  if (!qv::std_streams::EnsureOpen()) return 1;
  qv::ui::Toolkit toolkit(argc, argv);
  theApp.InitInstance();
  return 0;
}
