// Runs tests of the program's dialogs with the toolkit on the stack and the program's own
// application object.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/ui/toolkit.h"
#include "shell/bridge_app.h"

namespace {
CBridgeApp g_application;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qv::ui::Toolkit toolkit(argc, argv);
  return RUN_ALL_TESTS();
}
