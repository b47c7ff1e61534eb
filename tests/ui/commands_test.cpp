// Commands through the framework's queue: OK and cancel routing, the pump, the keyboard block,
// the system menu and the out-of-memory box.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "platform/ui/ids.h"
#include "platform/ui/testing/qt/testing.h"
#include "tests/ui/dialog_test.h"
#include "tests/ui/test_dialog.h"

namespace qv::ui::test {
namespace {

using testing::Key;
using Log = std::vector<std::string>;

// Gives these tests a suite name of their own over the shared fixture, and serves as the base of
// the parameterised suites.
class CommandTest : public DialogTest {};

// One way of closing the dialog: the input, the result the modal run must return and the commands
// logged on the way. A log entry reads id@pass, so 1@0 is IDOK outside the loop; a system command
// is written as sys: and its id.
struct EndingCase {
  const char* name;
  std::function<void()> action;
  int result;
  Log log;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace. A
// failure then shows the case's name instead of raw bytes.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class DialogEnding : public CommandTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(DialogEnding, RoutesToOkOrCancel) {
  TestDialog dialog;
  // The input is the only step and nothing here calls EndDialog, so the result has to come from
  // the input's own route.
  EXPECT_EQ(RunModal(dialog, {GetParam().action}), GetParam().result);
  EXPECT_EQ(dialog.m_log, GetParam().log);
}

// The names become part of the test names, so each must be unique and made of letters and digits.
// Cases that set no focus rely on IDOK having it when the dialog opens. Both ways of closing log
// SC_CLOSE first and then IDCANCEL, since the system command is turned into a cancel.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DialogEnding,
    ::testing::Values(
        EndingCase{"QuitClicked", [] { testing::ClickControl(IDOK); }, IDOK, {"1@0"}},
        EndingCase{"EnterOnQuit", [] { testing::PressKey(Key::Enter); }, IDOK, {"1@0"}},
        EndingCase{"EnterInEditField",
                   [] {
                     // From an edit field Enter still reaches the default button, so the log is
                     // the same as for a click on it.
                     testing::FrontDialog()->GotoItem(IDC_LISTEN_PORT);
                     testing::PressKey(Key::Enter);
                   },
                   IDOK,
                   {"1@0"}},
        EndingCase{"EnterOnCheckBox",
                   [] {
                     // A 1006 entry in the log would mean that Enter had clicked the check box
                     // instead.
                     testing::FrontDialog()->GotoItem(IDC_BROADCAST);
                     testing::PressKey(Key::Enter);
                   },
                   IDOK,
                   {"1@0"}},
        EndingCase{"SpaceOnQuit", [] { testing::PressKey(Key::Space); }, IDOK, {"1@0"}},
        EndingCase{"Escape", [] { testing::PressKey(Key::Escape); }, IDCANCEL, {"2@0"}},
        EndingCase{"CloseBox",
                   [] { testing::ClickCloseBox(); },
                   IDCANCEL,
                   {"sys:" + std::to_string(SC_CLOSE), "2@0"}},
        EndingCase{"SystemMenuClose",
                   [] { testing::ChooseSystemMenuItem(SC_CLOSE); },
                   IDCANCEL,
                   {"sys:" + std::to_string(SC_CLOSE), "2@0"}}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

TEST_F(CommandTest, EnterOnAnotherButtonClicksIt) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
                      // With the focus on End Loop, Enter presses that button and not the default
                      // one: 1005 is logged and no 1. The dialog stays open, so the second step
                      // has to end it.
                      dialog.GotoItem(IDC_END_LOOP);
                      testing::PressKey(Key::Enter);
                    },
                    [&] {
                      EXPECT_EQ(dialog.m_log, Log{"1005@0"});
                      dialog.EndDialog(IDCANCEL);
                    }});
}

TEST_F(CommandTest, TabMovesAlongTheTabStops) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             std::vector<int> visited;
             // Six presses make one full round: the focus starts on IDOK, and the sixth Tab brings
             // it back there.
             for (int i = 0; i < 6; ++i) {
               testing::PressKey(Key::Tab);
               visited.push_back(testing::FocusedControl());
             }
             // "COM settings" is passed over while disabled.
             EXPECT_EQ(visited, (std::vector<int>{IDC_LISTEN_PORT, IDC_COM_PORT, IDC_START_LOOP,
                                                  IDC_END_LOOP, IDC_BROADCAST, IDOK}));
             dialog.EndDialog(IDCANCEL);
           }});
}

TEST_F(CommandTest, RefusedReadKeepsTheDialogOpen) {
  TestDialog dialog;
  // OK cannot read 12ab as a port, so it shows one box and leaves the dialog open. The field then
  // has the focus with its whole text selected, ready to be typed over. IDCANCEL as the result
  // shows that Escape ended the run, not OK.
  const int result = RunModal(dialog, {[] { testing::SetTextAccessibly(IDC_LISTEN_PORT, "12ab"); },
                                       [] { testing::ClickControl(IDOK); },
                                       [] {
                                         EXPECT_EQ(testing::FocusedControl(), IDC_LISTEN_PORT);
                                         EXPECT_EQ(testing::SelectedText(IDC_LISTEN_PORT), "12ab");
                                         testing::PressKey(Key::Escape);
                                       }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(m_boxes.size(), 1U);
}

// Commands queued together come out one per pass, in the order they were given.
TEST_F(CommandTest, PumpDispatchesOneCommandPerPassInOrder) {
  TestDialog dialog;
  bool clicked = false;
  testing::SetPumpHook([&clicked](Dialog&) {
    // The hook is called on later passes too; the flag keeps the three clicks to one pass, so that
    // they are queued together.
    if (clicked) return;
    clicked = true;
    testing::ClickControl(IDC_BROADCAST);
    testing::ClickControl(IDC_END_LOOP);
    testing::ClickControl(IDC_START_LOOP);
  });
  // Broadcast comes out in pass 1, the one that queued it, and End Loop a pass later. A pump that
  // emptied its queue at once would log 1005@1.
  RunModal(dialog,
           {[] { testing::ClickControl(IDC_START_LOOP); }, [&] { dialog.EndDialog(IDCANCEL); }});
  // The loop ends after End Loop's pass; Start Loop then waits for the modal run.
  EXPECT_EQ(dialog.m_log, (Log{"1002@0", "1006@1", "1005@2", "1002@0"}));
}

TEST_F(CommandTest, PumpNeverWaits) {
  TestDialog dialog;
  // No command is queued for the loop, so a pump that waited for one would not get through its
  // 1000 passes.
  dialog.m_maxPasses = 1000;
  RunModal(dialog,
           {[] { testing::ClickControl(IDC_START_LOOP); }, [&] { dialog.EndDialog(IDCANCEL); }});
  EXPECT_EQ(dialog.m_pass, 1000);  // the watchdog ended a loop that got no command
}

// While the loop runs, keys do nothing in the dialog; clicks and accessibility still work.
TEST_F(CommandTest, KeyboardBlockedWhileTheLoopRuns) {
  TestDialog dialog;
  // The first pass sends the keys and the second looks for their effects, so a command queued by a
  // key has had its chance to come out.
  std::vector<std::function<void()>> passes = {
      [&] {
        // In an edit field the keys have something to change: 7 the text, Tab the focus, Menu the
        // system menu, Enter and Escape the log.
        dialog.GotoItem(IDC_LISTEN_PORT);
        testing::TypeText("7");
        testing::PressKey(Key::Enter);
        testing::PressKey(Key::Escape);
        testing::PressKey(Key::F1);
        testing::PressKey(Key::Space);
        testing::PressKey(Key::Tab);
        testing::PressKey(Key::Menu);
      },
      [&] {
        EXPECT_EQ(testing::GetItemText(IDC_LISTEN_PORT), "2000");
        EXPECT_EQ(testing::FocusedControl(), IDC_LISTEN_PORT);
        EXPECT_FALSE(testing::SystemMenuOpen());
        EXPECT_TRUE(testing::SetTextAccessibly(IDC_LISTEN_PORT, "3000"));
        EXPECT_EQ(testing::GetItemText(IDC_LISTEN_PORT), "3000");
        EXPECT_TRUE(testing::ClickControl(IDC_END_LOOP));
      },
  };
  testing::SetPumpHook([&](Dialog&) {
    // m_pass counts from 1, so pass 1 runs passes[0]; passes beyond the list do nothing.
    if (dialog.m_pass <= static_cast<int>(passes.size())) passes[dialog.m_pass - 1]();
  });
  RunModal(dialog, {[] { testing::ClickControl(IDC_START_LOOP); },
                    [&] {
                      // Had Enter or Escape got through, a 1 or a 2 would stand in this log as
                      // well.
                      EXPECT_EQ(dialog.m_log, (Log{"1002@0", "1005@2"}));
                      dialog.GotoItem(IDC_LISTEN_PORT);
                      // Keys work again once the loop is over. The field held 3000 and ends as
                      // just 7, because GotoItem selects the text and typing replaces it.
                      testing::TypeText("7");
                      EXPECT_EQ(testing::GetItemText(IDC_LISTEN_PORT), "7");
                      testing::PressKey(Key::Escape);
                    }});
  EXPECT_EQ(dialog.m_log.back(), "2@0");
}

// A box opened from the running loop holds it, and takes keys though the dialog's are blocked.
TEST_F(CommandTest, BoxFromTheLoopTakesKeys) {
  TestDialog dialog;
  // Leaves the box for the test to close, so the second step can act while it is open.
  m_leaveBoxesOpen = true;
  testing::SetPumpHook([&](Dialog&) {
    // Start Loop clicked inside the running loop is what opens the box.
    if (dialog.m_pass == 1) testing::ClickControl(IDC_START_LOOP);
    if (dialog.m_pass == 3) testing::ClickControl(IDC_END_LOOP);
  });
  RunModal(dialog, {[] { testing::ClickControl(IDC_START_LOOP); },
                    [&] {
                      ASSERT_TRUE(testing::OpenMessageBox());
                      // Still 1: the loop makes no passes while the box is open. End Loop in pass
                      // 3 then shows that it went on afterwards.
                      EXPECT_EQ(dialog.m_pass, 1);
                      EXPECT_FALSE(testing::ClickControl(IDC_END_LOOP));  // held behind the box
                      testing::PressKey(Key::Enter);
                      EXPECT_FALSE(testing::OpenMessageBox());
                    },
                    [&] { dialog.EndDialog(IDCANCEL); }});
  ASSERT_EQ(m_boxes.size(), 1U);
  EXPECT_EQ(m_boxes[0].text, "Loop already in progress !");
  EXPECT_EQ(dialog.m_log, (Log{"1002@0", "1002@1", "1005@3"}));
}

TEST_F(CommandTest, OutOfMemoryShowsABoxAndTheDialogStays) {
  TestDialog dialog;
  dialog.m_throwOnEndLoop = true;
  const int result = RunModal(dialog, {[] { testing::ClickControl(IDC_END_LOOP); },
                                       [&] {
                                         ASSERT_EQ(m_boxes.size(), 1U);
                                         EXPECT_EQ(m_boxes[0].text, "Out of memory.");
                                         EXPECT_EQ(m_boxes[0].icon, testing::MessageBoxIcon::None);
                                         // The dialog outlives the failed command, and the click
                                         // on OK shows that it still takes new ones.
                                         EXPECT_TRUE(dialog.HasWindow());
                                         testing::ClickControl(IDOK);
                                       }});
  EXPECT_EQ(result, IDOK);
}

TEST_F(CommandTest, MessageBoxIsCaptionedWithTheTitle) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             // The call returns within this step, so the box is checked afterwards from what the
             // fixture recorded in m_boxes.
             EXPECT_EQ(dialog.MessageBox("End loop first."), IDOK);
             dialog.EndDialog(IDCANCEL);
           }});
  ASSERT_EQ(m_boxes.size(), 1U);
  EXPECT_EQ(m_boxes[0].caption, "qv_ui_tests");
  EXPECT_EQ(m_boxes[0].text, "End loop first.");
  EXPECT_EQ(m_boxes[0].icon, testing::MessageBoxIcon::None);
}

// One input that might open the system menu, and whether it does.
struct MenuOpening {
  const char* name;
  std::function<void()> open;
  bool opens;
};

void PrintTo(const MenuOpening& c, std::ostream* os) { *os << c.name; }

class SystemMenuOpening : public CommandTest, public ::testing::WithParamInterface<MenuOpening> {};

TEST_P(SystemMenuOpening, ShowsCloseAndTheAppendedEntries) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             GetParam().open();
             // Checks the closed case too; the entries are read only when the menu is open.
             ASSERT_EQ(testing::SystemMenuOpen(), GetParam().opens);
             if (GetParam().opens) {
               const std::vector<SystemMenu::Item> entries = testing::SystemMenuEntries();
               // Close, then the appended separator and About entry. The ampersand marks the
               // mnemonic letter and is part of the text.
               ASSERT_EQ(entries.size(), 3U);
               EXPECT_EQ(entries[0].id, SC_CLOSE);
               EXPECT_TRUE(entries[1].separator);
               EXPECT_EQ(entries[2].id, IDM_ABOUT);
               EXPECT_EQ(entries[2].text, "&About Quorvellin...");
             }
             dialog.EndDialog(IDCANCEL);
           }});
}

// F10 opens the menu only together with Shift, so the plain key is the case where it must stay
// shut.
INSTANTIATE_TEST_SUITE_P(
    Ways, SystemMenuOpening,
    ::testing::Values(MenuOpening{"RightClick", [] { testing::RightClickBackground(); }, true},
                      MenuOpening{"MenuKey", [] { testing::PressKey(Key::Menu); }, true},
                      MenuOpening{"ShiftF10", [] { testing::PressKey(Key::F10, testing::kShift); },
                                  true},
                      MenuOpening{"F10", [] { testing::PressKey(Key::F10); }, false}),
    [](const ::testing::TestParamInfo<MenuOpening>& info) { return std::string(info.param.name); });

// The dialog answers it with the About box, which the next step closes.
TEST_F(CommandTest, SystemMenuEntrySendsItsSystemCommand) {
  TestDialog dialog;
  RunModal(dialog, {[] { testing::ChooseSystemMenuItem(IDM_ABOUT); },
                    [&] {
                      // IDM_ABOUT is 16, and a system command is logged without a pass.
                      EXPECT_EQ(dialog.m_log, Log{"sys:16"});
                      // The About box is in front now, so the click on OK goes to it and leaves
                      // this dialog open.
                      EXPECT_NE(testing::FrontDialog(), &dialog);
                      testing::ClickControl(IDOK);
                    },
                    [&] { dialog.EndDialog(IDCANCEL); }});
}

TEST_F(CommandTest, RightClickOpensTheSystemMenuWhileKeysAreBlocked) {
  TestDialog dialog;
  // The menu opened in pass 1 does not hold the loop the way a box does: the entry is chosen in
  // pass 2.
  testing::SetPumpHook([&](Dialog&) {
    if (dialog.m_pass == 1) testing::RightClickBackground();
    if (dialog.m_pass == 2) testing::ChooseSystemMenuItem(IDM_ABOUT);
    if (dialog.m_pass == 4) testing::ClickControl(IDC_END_LOOP);
  });
  RunModal(dialog, {[] { testing::ClickControl(IDC_START_LOOP); },
                    [] { testing::ClickControl(IDOK); },  // on the About box
                    [&] { dialog.EndDialog(IDCANCEL); }});
  // OK on the About box leaves no 1 here, as that command belongs to the box. End Loop at pass 4
  // shows that the loop ran on after it closed.
  EXPECT_EQ(dialog.m_log, (Log{"1002@0", "sys:16", "1005@4"}));
}

}  // namespace
}  // namespace qv::ui::test
