// Quorvellin: relays UDP datagrams to a serial port.
#include "platform/ui/toolkit.h"
#include "shell/bridge_app.h"

namespace {
CBridgeApp theApp;
}

int main(int argc, char** argv) {
  qv::ui::Toolkit toolkit(argc, argv);
  theApp.InitInstance();
  return 0;
}
