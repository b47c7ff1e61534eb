// Prints the title, the help file and a message box's caption that the framework derives from the
// executable's name, one to a line; the application test runs copies of it under other names.
#include <stdlib.h>

#include <iostream>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing/qt/testing.h"

namespace {

class ProbeApplication : public qv::ui::Application {
 public:
  bool InitInstance() override {
    std::string caption;
    qv::ui::testing::SetMessageBoxObserver([&caption](const qv::ui::testing::MessageBoxInfo& box) {
      caption = box.caption;
      return true;
    });
    qv::ui::MessageBox("probe");
    std::cout << Title() << '\n' << HelpFilePath() << '\n' << caption << '\n';
    return false;
  }
};

ProbeApplication g_application;

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return qv::ui::Run(argc, argv, g_application);
}
