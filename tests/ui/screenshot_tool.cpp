// Opens the main dialog (template 102) and over it the About box (template 100) on a desktop of
// its own (Xvfb with openbox), and saves a screenshot of each as the window manager frames them:
// <directory>/main_dialog.png and <directory>/about_box.png.
#include <iostream>
#include <string>

#include "platform/ui/resources.h"
#include "platform/ui/testing/qt/testing.h"
#include "platform/ui/toolkit.h"
#include "res/resource_ids.h"
#include "res/resources.h"
#include "shell/bridge_dialog.h"
#include "tests/ui/virtual_desktop.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qv_ui_screenshot <directory>\n";
    return 2;
  }
  const std::string directory = argv[1];
  const qv::test::VirtualDesktop desktop;
  if (!desktop.Error().empty()) {
    std::cerr << desktop.Error() << '\n';
    return 1;
  }
  qv::ui::SetResources(qv::res::Resources());
  qv::ui::Toolkit toolkit(argc, argv);
  CBridgeDialog mainDialog;
  qv::ui::Dialog about(IDD_ABOUT);
  bool saved = true;
  qv::ui::testing::PostIdleAction([&] {
    saved = qv::ui::testing::SaveScreenshot(directory + "/main_dialog.png") && saved;
    qv::ui::testing::PostIdleAction([&] {
      saved = qv::ui::testing::SaveScreenshot(directory + "/about_box.png") && saved;
      about.EndDialog(qv::ui::IDOK);
    });
    about.DoModal();
    mainDialog.EndDialog(qv::ui::IDCANCEL);
  });
  mainDialog.DoModal();
  return saved ? 0 : 1;
}
