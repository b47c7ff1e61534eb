// Runs tests of the program's dialogs with the toolkit on the stack and the program's own
// application object, on a desktop of their own when the environment asks for one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <iostream>

#include "platform/ui/toolkit.h"
#include "shell/bridge_app.h"
#include "tests/ui/virtual_desktop.h"

namespace {
CBridgeApp g_application;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const auto desktop = qv::test::DesktopFromEnvironment();
  if (desktop && !desktop->Error().empty()) {
    std::cerr << desktop->Error() << '\n';
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qv::ui::Toolkit toolkit(argc, argv);
  return RUN_ALL_TESTS();
}
