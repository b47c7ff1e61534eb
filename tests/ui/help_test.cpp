// F1, the help command's way through the dialog to the application, and the help engine.
#include "platform/ui/help.h"
#include "platform/ui/help_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/ids.h"
#include "platform/ui/testing/qt/testing.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialog_test.h"
#include "tests/ui/test_dialog.h"

namespace qv::ui::test {
namespace {

using testing::Key;

// Records help requests instead of looking at what the help engine does with them. HelpEngineTest
// derives from DialogTest directly and so has no observer, which lets its WinHelp calls get as far
// as the message boxes.
class HelpTest : public DialogTest {
 protected:
  void SetUp() override {
    // The base comes first because it resets the testing hooks, which would drop an observer
    // installed before it.
    DialogTest::SetUp();
    testing::SetHelpObserver([this](const HelpRequest& request) {
      m_requests.push_back(request);
      return true;
    });
  }

  std::vector<HelpRequest> m_requests;
};

struct F1Case {
  const char* name;
  bool inAboutBox;
  unsigned modifiers;
  std::optional<std::uint32_t> context;  // empty: no request
};

// GoogleTest finds PrintTo by argument-dependent lookup and prints the case's name in its
// messages; without it the parameter would be shown as raw bytes.
void PrintTo(const F1Case& c, std::ostream* os) { *os << c.name; }

class F1 : public HelpTest, public ::testing::WithParamInterface<F1Case> {};

TEST_P(F1, AsksForTheTopicOfTheDialogInFront) {
  TestDialog dialog;
  Dialog about(IDD_ABOUT);
  // GetParam is static, so the lambda needs no capture and can serve as a step of either dialog's
  // run.
  const auto pressF1 = [] { testing::PressKey(Key::F1, GetParam().modifiers); };
  RunModal(dialog, {[&] {
                      if (GetParam().inAboutBox) {
                        // The About box gets a modal run of its own inside the main dialog's step,
                        // so it is the dialog in front when F1 is pressed.
                        RunModal(about, {pressF1, [&] { about.EndDialog(IDOK); }});
                      } else {
                        pressF1();
                      }
                    },
                    [&] { dialog.EndDialog(IDCANCEL); }});
  // With a modifier held, F1 must ask for nothing. Returning here also keeps the empty optional
  // from being dereferenced below.
  if (!GetParam().context) {
    EXPECT_TRUE(m_requests.empty());
    return;
  }
  // Exactly one request is required, and the assertion stops the test before an empty vector is
  // indexed.
  ASSERT_EQ(m_requests.size(), 1U);
  EXPECT_EQ(m_requests[0].command, HELP_CONTEXT);
  EXPECT_EQ(m_requests[0].data, *GetParam().context);
  EXPECT_EQ(m_requests[0].helpFile, Application::Instance()->HelpFilePath());
  // The dialog's map has no entry for it: the command went on to the application's.
  if (!GetParam().inAboutBox) {
    EXPECT_EQ(dialog.m_log, std::vector<std::string>{"57670@0"});
  }
}

// The low part of a context is the template's number: 0x66 is 102 for the main dialog, 0x64 is 100
// for the About box.
INSTANTIATE_TEST_SUITE_P(
    Keys, F1,
    ::testing::Values(F1Case{"MainDialog", false, 0, 0x20066}, F1Case{"AboutBox", true, 0, 0x20064},
                      F1Case{"Shift", false, testing::kShift, std::nullopt},
                      F1Case{"Control", false, testing::kControl, std::nullopt},
                      F1Case{"Alt", false, testing::kAlt, std::nullopt}),
    [](const ::testing::TestParamInfo<F1Case>& info) { return std::string(info.param.name); });

TEST_F(HelpTest, HelpFileIsNamedAfterTheExecutable) {
  // The leading slash makes the whole file name count, while the folder may be any the tests are
  // built in.
  EXPECT_TRUE(Application::Instance()->HelpFilePath().ends_with("/qv_ui_tests.HLP"));
}

class HelpEngineTest : public DialogTest {};

TEST_F(HelpEngineTest, MissingHelpPageIsNamedInABox) {
  const std::string path = "/nonexistent/Quorvellin.HLP";
  TestDialog dialog;
  RunModal(dialog, {[&] {
             // The box for the missing page is answered at once, since m_leaveBoxesOpen is false,
             // so the step goes on to end the dialog. The message names the .html page, not the
             // .HLP path passed in.
             WinHelp(path, HELP_CONTEXT, 0x20066);
             dialog.EndDialog(IDCANCEL);
           }});
  ASSERT_EQ(m_boxes.size(), 1U);
  EXPECT_EQ(m_boxes[0].text, "Cannot find the help file:\n/nonexistent/Quorvellin.html");
}

// A page that no viewer can be started for is named in a box that says so.
TEST_F(HelpEngineTest, HelpPageWithoutAViewerIsNamedInABox) {
  const qv::test::TempDir folder("qv_ui_help_");
  const std::filesystem::path stem = folder.Path() / "Quorvellin";
  std::ofstream(stem.string() + ".html") << "help";
  const std::string savedPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  TestDialog dialog;
  RunModal(dialog, {[&] {
             WinHelp(stem.string() + ".HLP", HELP_CONTEXT, 0x20066);
             dialog.EndDialog(IDCANCEL);
           }});
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(m_boxes.size(), 1U);
  EXPECT_EQ(m_boxes[0].text, "Cannot open the help with the desktop's viewer (xdg-open):\n" +
                                 stem.string() + ".html");
}

// A viewer that fails tells so only when it ends, after F1 was handled: while the forwarding loop
// runs, its box comes from the loop's pump, and the loop goes on. The desktop's viewer here is a
// program of the test's own, first on PATH, that fails as xdg-open does when it finds no viewer.
TEST_F(HelpEngineTest, ViewerThatFailsDuringALoopGetsItsBoxFromThePump) {
  const qv::test::TempDir folder("qv_ui_help_");
  const std::filesystem::path stem = folder.Path() / "Quorvellin";
  std::ofstream(stem.string() + ".html") << "help";
  const std::filesystem::path viewer = folder.Path() / "xdg-open";
  std::ofstream(viewer) << "#!/bin/sh\nexit 3\n";
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  const std::string savedPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (folder.Path().string() + ":" + savedPath).c_str(), 1);
  TestDialog dialog;
  dialog.m_maxPasses = 1 << 30;
  int boxPass = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  testing::SetPumpHook([&](Dialog&) {
    if (dialog.m_pass == 1) WinHelp(stem.string() + ".HLP", HELP_CONTEXT, 0x20066);
    if (boxPass == 0 && !m_boxes.empty()) boxPass = dialog.m_pass;
    // A few passes after the box, the loop still running, it is ended.
    if ((boxPass != 0 && dialog.m_pass > boxPass + 2) ||
        std::chrono::steady_clock::now() > deadline) {
      dialog.m_bIdle = true;
    }
  });
  RunModal(dialog,
           {[] { testing::ClickControl(IDC_START_LOOP); }, [&] { dialog.EndDialog(IDCANCEL); }});
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(m_boxes.size(), 1U);
  EXPECT_EQ(m_boxes[0].text, "Cannot open the help with the desktop's viewer (xdg-open):\n" +
                                 stem.string() + ".html");
  EXPECT_GT(boxPass, 1);
  EXPECT_GT(dialog.m_pass, boxPass);
}

// Where the help page is looked for: beside the program, then in the installed documentation.
struct PageCase {
  const char* name;
  std::vector<const char*> files;  // made under a fresh folder
  const char* helpFile;            // under that folder
  const char* found;               // under that folder; empty when nothing is found
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class HelpPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(HelpPage, IsFoundWhereTheProgramLies) {
  const qv::test::TempDir folder("qv_help_page_");
  const std::filesystem::path& root = folder.Path();
  for (const char* file : GetParam().files) {
    // An ofstream creates no folders, so the parents have to exist before the file is opened.
    std::filesystem::create_directories((root / file).parent_path());
    std::ofstream(root / file) << "page";
  }
  const std::string found = HelpPagePath((root / GetParam().helpFile).string());
  // The empty case is compared by itself because root / "" would yield the root with a trailing
  // separator, not an empty string.
  EXPECT_EQ(found, *GetParam().found == '\0' ? "" : (root / GetParam().found).string());
}

INSTANTIATE_TEST_SUITE_P(
    Places, HelpPage,
    ::testing::Values(PageCase{"BesideTheProgram",
                               {"build/shell/Quorvellin.html"},
                               "build/shell/Quorvellin.HLP",
                               "build/shell/Quorvellin.html"},
                      PageCase{"InstalledDocumentation",
                               {"usr/share/doc/quorvellin/Quorvellin.html"},
                               "usr/bin/Quorvellin.HLP",
                               "usr/share/doc/quorvellin/Quorvellin.html"},
                      PageCase{
                          "BesideComesFirst",
                          {"usr/bin/Quorvellin.html", "usr/share/doc/quorvellin/Quorvellin.html"},
                          "usr/bin/Quorvellin.HLP",
                          "usr/bin/Quorvellin.html"},
                      PageCase{"Nowhere", {"usr/bin/Quorvellin"}, "usr/bin/Quorvellin.HLP", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct UrlCase {
  const char* name;
  const char* page;
  std::uint32_t context;
  const char* url;
};
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class HelpPageAddress : public ::testing::TestWithParam<UrlCase> {};

TEST_P(HelpPageAddress, NamesTheContextsSection) {
  EXPECT_EQ(HelpPageUrl(GetParam().page, GetParam().context), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HelpPageAddress,
    ::testing::Values(UrlCase{"MainDialog", "/usr/share/doc/quorvellin/Quorvellin.html", 0x20066,
                              "file:///usr/share/doc/quorvellin/Quorvellin.html#context-0x20066"},
                      UrlCase{"AboutBox", "/opt/q/Quorvellin.html", 0x20064,
                              "file:///opt/q/Quorvellin.html#context-0x20064"},
                      UrlCase{"BlanksAndSignsEscaped", "/home/a b/#1%/Quorvellin.html", 0x20066,
                              "file:///home/a%20b/%231%25/Quorvellin.html#context-0x20066"},
                      UrlCase{
                          "DriveLetter", "C:/Program Files/Quorvellin/Quorvellin.html", 0x20066,
                          "file:///C:/Program%20Files/Quorvellin/Quorvellin.html#context-0x20066"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::ui::test
