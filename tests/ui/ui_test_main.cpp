// Runs the dialog tests with the program's resources, a toolkit on the stack and an application
// whose command map takes the help command, as the program's does; on a desktop of their own when
// the environment asks for one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <iostream>

#include "platform/ui/application.h"
#include "platform/ui/command_map.h"
#include "platform/ui/ids.h"
#include "platform/ui/resources.h"
#include "platform/ui/toolkit.h"
#include "res/resources.h"
#include "tests/ui/virtual_desktop.h"

namespace {

class TestApplication : public qv::ui::Application {
 public:
  bool OnCmdMsg(int id) override;

 private:
  static const qv::ui::CommandEntry<TestApplication> kCommands[];
};

const qv::ui::CommandEntry<TestApplication> TestApplication::kCommands[] = {
    {qv::ui::ID_HELP, &TestApplication::OnHelp},
};

bool TestApplication::OnCmdMsg(int id) { return qv::ui::RouteCommand(*this, kCommands, id); }

TestApplication g_application;

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const auto desktop = qv::test::DesktopFromEnvironment();
  if (desktop && !desktop->Error().empty()) {
    std::cerr << desktop->Error() << '\n';
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // headless unless told otherwise
  qv::ui::SetResources(qv::res::Resources());
  qv::ui::Toolkit toolkit(argc, argv);
  return RUN_ALL_TESTS();
}
