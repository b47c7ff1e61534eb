// F1, the help command's way through the dialog to the application, and the help engine.
#include "platform/ui/help.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "platform/ui/application.h"
#include "platform/ui/ids.h"
#include "platform/ui/testing.h"
#include "tests/ui/dialog_test.h"
#include "tests/ui/test_dialog.h"

namespace qv::ui::test {
namespace {

using testing::Key;

class HelpTest : public DialogTest {
 protected:
  void SetUp() override {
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

void PrintTo(const F1Case& c, std::ostream* os) { *os << c.name; }

class F1 : public HelpTest, public ::testing::WithParamInterface<F1Case> {};

TEST_P(F1, AsksForTheTopicOfTheDialogInFront) {
  TestDialog dialog;
  Dialog about(IDD_ABOUT);
  const auto pressF1 = [] { testing::PressKey(Key::F1, GetParam().modifiers); };
  RunModal(dialog, {[&] {
                      if (GetParam().inAboutBox) {
                        RunModal(about, {pressF1, [&] { about.EndDialog(IDOK); }});
                      } else {
                        pressF1();
                      }
                    },
                    [&] { dialog.EndDialog(IDCANCEL); }});
  if (!GetParam().context) {
    EXPECT_TRUE(m_requests.empty());
    return;
  }
  ASSERT_EQ(m_requests.size(), 1U);
  EXPECT_EQ(m_requests[0].command, HELP_CONTEXT);
  EXPECT_EQ(m_requests[0].data, *GetParam().context);
  EXPECT_EQ(m_requests[0].helpFile, Application::Instance()->HelpFilePath());
  // The dialog's map has no entry for it: the command went on to the application's.
  if (!GetParam().inAboutBox) {
    EXPECT_EQ(dialog.m_log, std::vector<std::string>{"57670@0"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, F1,
    ::testing::Values(F1Case{"MainDialog", false, 0, 0x20066}, F1Case{"AboutBox", true, 0, 0x20064},
                      F1Case{"Shift", false, testing::kShift, std::nullopt},
                      F1Case{"Control", false, testing::kControl, std::nullopt},
                      F1Case{"Alt", false, testing::kAlt, std::nullopt}),
    [](const ::testing::TestParamInfo<F1Case>& info) { return std::string(info.param.name); });

TEST_F(HelpTest, HelpFileIsNamedAfterTheExecutable) {
  EXPECT_TRUE(Application::Instance()->HelpFilePath().ends_with("/qv_ui_tests.HLP"));
}

class HelpEngineTest : public DialogTest {};

TEST_F(HelpEngineTest, MissingHelpFileIsNamedInABox) {
  const std::string path = "/nonexistent/Quorvellin.HLP";
  TestDialog dialog;
  RunModal(dialog, {[&] {
             WinHelp(path, HELP_CONTEXT, 0x20066);
             dialog.EndDialog(IDCANCEL);
           }});
  ASSERT_EQ(m_boxes.size(), 1U);
  EXPECT_NE(m_boxes[0].text.find(path), std::string::npos);
}

// An existing file that no viewer can be started for is reported the same way.
TEST_F(HelpEngineTest, HelpFileWithoutAViewerIsNamedInABox) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qv_ui_help_" + std::to_string(getpid()) + ".HLP");
  std::ofstream(path) << "help";
  const std::string savedPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  TestDialog dialog;
  RunModal(dialog, {[&] {
             WinHelp(path.string(), HELP_CONTEXT, 0x20066);
             dialog.EndDialog(IDCANCEL);
           }});
  setenv("PATH", savedPath.c_str(), 1);
  std::filesystem::remove(path);
  ASSERT_EQ(m_boxes.size(), 1U);
  EXPECT_NE(m_boxes[0].text.find(path.string()), std::string::npos);
}

}  // namespace
}  // namespace qv::ui::test
