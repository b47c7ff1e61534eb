// F1 with the program's help engine itself, in a test program of its own: the page lies beside
// the test program, named after it, so no other test program sees it.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ids.h"
#include "res/resource_ids.h"
#include "shell/bridge_dialog.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/child_process.h"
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

// F1 through the desktop's own xdg-open, which drops an address's section when it hands a file to
// a viewer, with a viewer of the test's own registered for HTML: the section of the dialog in
// front is reached all the same, through the small page of its help context; a viewer that fails,
// or none at all, gives the box that names the page.
struct DesktopCase {
  const char* name;
  bool inAbout;
  const char* context;  // the help context's section
  // The viewer's exit status; none: no viewer is registered.
  std::optional<int> viewerStatus;
  bool failed;  // the box that names the page comes
};
void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

// Whether xdg-open, started by this process, has yet to be reaped.
bool ViewerRunning() {
  const std::string parent = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state, ppid;
    if (stat >> pid >> name >> state >> ppid && name == "(xdg-open)" && ppid == parent) {
      return true;
    }
  }
  return false;
}

class DesktopViewer : public qv::test::ShellTest,
                      public ::testing::WithParamInterface<DesktopCase> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (!qv::test::CanRun("xdg-open")) GTEST_SKIP() << "xdg-open (xdg-utils) is not installed";
    namespace fs = std::filesystem;
    const fs::path& root = m_folder.Path();
    fs::create_directories(root / "data" / "applications");
    fs::create_directories(root / "config");
    const fs::path viewer = root / "viewer";
    if (const std::optional<int> status = GetParam().viewerStatus) {
      std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << Asked().string()
                            << "\nexit " << *status << "\n";
      fs::permissions(viewer, fs::perms::owner_all);
      std::ofstream(root / "data" / "applications" / "qv-test-viewer.desktop")
          << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" << viewer.string()
          << " %u\nMimeType=text/html;\n";
      std::ofstream(root / "config" / "mimeapps.list")
          << "[Default Applications]\ntext/html=qv-test-viewer.desktop\n";
    }
    // The generic desktop of xdg-open, with a display, that knows only the test's viewer.
    Set("XDG_DATA_HOME", (root / "data").string());
    Set("XDG_CONFIG_HOME", (root / "config").string());
    Set("XDG_DATA_DIRS", (root / "none").string());
    Set("HOME", root.string());
    if (std::getenv("DISPLAY") == nullptr) Set("DISPLAY", ":999");
    for (const char* name :
         {"BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
          "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS"}) {
      Set(name, std::nullopt);
    }
    // The page and its contexts' small pages, as installed, beside the test program.
    fs::copy_file(QV_HELP_PAGE, Beside(".html"), fs::copy_options::overwrite_existing);
    for (const char* context : {"context-0x20066", "context-0x20064"}) {
      fs::copy_file(std::string(QV_BUILT_HELP "/Quorvellin-") + context + ".html",
                    Beside(std::string("-") + context + ".html"),
                    fs::copy_options::overwrite_existing);
    }
  }
  void TearDown() override {
    for (const char* end : {".html", "-context-0x20066.html", "-context-0x20064.html"}) {
      std::filesystem::remove(Beside(end));
    }
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
      if (saved->second) {
        ::setenv(saved->first.c_str(), saved->second->c_str(), 1);
      } else {
        ::unsetenv(saved->first.c_str());
      }
    }
    ShellTest::TearDown();
  }

  static std::string Beside(const std::string& end) {
    return std::filesystem::read_symlink("/proc/self/exe").string() + end;
  }
  std::filesystem::path Asked() const { return m_folder.Path() / "asked"; }

  CBridgeDialog dialog;

 private:
  void Set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    m_saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  const qv::test::TempDir m_folder{"qv-desktop-"};
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// The target of a small page's refresh: "Quorvellin.html#context-0x20066".
std::string RefreshTarget(const std::string& file) {
  std::ifstream page(file);
  const std::string text(std::istreambuf_iterator<char>(page), {});
  const std::string mark = "content=\"0; url=";
  const auto start = text.find(mark);
  if (start == std::string::npos) return {};
  const auto end = text.find('"', start + mark.size());
  return text.substr(start + mark.size(), end - start - mark.size());
}

TEST_P(DesktopViewer, ShowsTheSectionOrSaysItCannot) {
  const DesktopCase& c = GetParam();
  if (c.inAbout) ui::PostIdleAction([] { ui::ChooseSystemMenuItem(IDM_ABOUT); });
  ui::PostIdleAction([] { ui::PressKey(ui::Key::F1); });
  // Once xdg-open has ended, what it told has been heard; a box it causes comes before the
  // next action.
  ui::PostIdleAction([] { EXPECT_TRUE(ui::WaitUntil([] { return !ViewerRunning(); }, 20000)); });
  ui::PostIdleAction([] {
    if (ui::FrontDialog()->TemplateId() == IDD_ABOUT) ui::ClickControl(IDOK);
  });
  ui::PostIdleAction([] { ui::ClickControl(IDOK); });
  dialog.DoModal();
  if (c.failed) {
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Cannot open the help with the desktop's viewer (xdg-open):\n" +
                              Beside(".html")});
    return;
  }
  EXPECT_TRUE(boxes.empty());
  std::ifstream asked(Asked());
  std::string shown;
  std::getline(asked, shown);
  // The file the viewer was given leads to the section, which the page has.
  EXPECT_EQ(shown, Beside(std::string("-") + c.context + ".html"));
  EXPECT_EQ(RefreshTarget(shown), std::string("Quorvellin.html#") + c.context);
  std::ifstream page(QV_HELP_PAGE);
  const std::string text(std::istreambuf_iterator<char>(page), {});
  EXPECT_NE(text.find("id=\"" + std::string(c.context) + "\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Viewers, DesktopViewer,
    ::testing::Values(DesktopCase{"MainDialog", false, "context-0x20066", 0, false},
                      DesktopCase{"AboutBox", true, "context-0x20064", 0, false},
                      DesktopCase{"ViewerFails", false, "context-0x20066", 1, true},
                      DesktopCase{"NoViewer", false, "context-0x20066", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
