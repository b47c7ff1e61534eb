// F1 with the program's help engine itself, in a test program of its own: the page lies beside
// the test program, named after it, so no other test program sees it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/ids.h"
#include "res/resource_ids.h"
#include "shell/bridge_dialog.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ui = qv::ui::testing;
using qv::ui::IDOK;

constexpr int kViewerTimeoutMs = 5000;

// F1 through the help engine itself: the program's help page, beside the program, goes to the
// desktop's viewer at the section of the dialog in front. A viewer of the test's own, first on
// PATH, writes down what it was asked to open.
struct ViewerCase {
  const char* name;
  bool inAbout;
  const char* anchor;
};
void PrintTo(const ViewerCase& c, std::ostream* os) { *os << c.name; }

class HelpViewer : public qv::test::ShellTest, public ::testing::WithParamInterface<ViewerCase> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    const std::filesystem::path viewer = m_folder.Path() / "xdg-open";
    std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << Asked().string() << ".part\n"
                          << "mv " << Asked().string() << ".part " << Asked().string() << "\n";
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    m_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (m_folder.Path().string() + ":" + m_path).c_str(), 1);
    std::filesystem::copy_file(QV_HELP_PAGE, Page(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    ::setenv("PATH", m_path.c_str(), 1);
    std::filesystem::remove(Page());
    ShellTest::TearDown();
  }

  // Beside the test program, named after it, where the program's page lies beside the program.
  static std::filesystem::path Page() {
    return std::filesystem::read_symlink("/proc/self/exe").string() + ".html";
  }
  std::filesystem::path Asked() const { return m_folder.Path() / "asked"; }

  CBridgeDialog dialog;

 private:
  const qv::test::TempDir m_folder{"qv-viewer-"};
  std::string m_path;
};

TEST_P(HelpViewer, F1OpensThePageAtTheSectionOfTheDialogInFront) {
  if (GetParam().inAbout) ui::PostIdleAction([] { ui::ChooseSystemMenuItem(IDM_ABOUT); });
  ui::PostIdleAction([] { ui::PressKey(ui::Key::F1); });
  ui::PostIdleAction([this] {
    EXPECT_TRUE(
        ui::WaitUntil([this] { return std::filesystem::exists(Asked()); }, kViewerTimeoutMs));
    if (ui::FrontDialog()->TemplateId() == IDD_ABOUT) ui::ClickControl(IDOK);
  });
  ui::PostIdleAction([] { ui::ClickControl(IDOK); });
  dialog.DoModal();
  EXPECT_TRUE(boxes.empty());
  std::ifstream asked(Asked());
  std::string url;
  std::getline(asked, url);
  EXPECT_EQ(url, "file://" + Page().string() + "#" + GetParam().anchor);
  // The section is in the page the program ships.
  std::ifstream page(QV_HELP_PAGE);
  const std::string text(std::istreambuf_iterator<char>(page), {});
  EXPECT_NE(text.find("id=\"" + std::string(GetParam().anchor) + "\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, HelpViewer,
                         ::testing::Values(ViewerCase{"MainDialog", false, "context-0x20066"},
                                           ViewerCase{"AboutBox", true, "context-0x20064"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
