// The keyboard focus as the window system and the dialog manager move it: the default button
// with the focus, the focus mark, and the owner of a modal window given the focus back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ids.h"
#include "platform/ui/testing/qt/testing.h"
#include "tests/ui/dialog_test.h"
#include "tests/ui/test_dialog.h"

namespace qv::ui::test {
namespace {

using testing::Key;

class FocusTest : public DialogTest {};

TEST_F(FocusTest, DefaultButtonFollowsTheFocusAlongTheTabStops) {
  TestDialog dialog;
  // Each tab stop in turn with the button drawn as the default one there.
  const std::vector<std::pair<int, int>> stops = {
      {IDC_LISTEN_PORT, IDOK},      {IDC_COM_PORT, IDOK},  {IDC_START_LOOP, IDC_START_LOOP},
      {IDC_END_LOOP, IDC_END_LOOP}, {IDC_BROADCAST, IDOK}, {IDOK, IDOK}};
  RunModal(dialog, {[&] {
             ASSERT_TRUE(WaitUntilFocused(dialog, IDOK));
             EXPECT_EQ(testing::DefaultButton(), IDOK);
             for (const auto& [stop, defaultButton] : stops) {
               ASSERT_TRUE(testing::TypeKey(Key::Tab));
               EXPECT_TRUE(WaitUntilFocused(dialog, stop)) << stop;
               EXPECT_EQ(testing::DefaultButton(), defaultButton) << stop;
             }
             dialog.EndDialog(IDCANCEL);
           }});
}

// Enter clicks the button drawn as the default one.
TEST_F(FocusTest, EnterClicksTheDefaultButtonWhereverTheFocusIs) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
                      ASSERT_TRUE(WaitUntilFocused(dialog));
                      dialog.GotoItem(IDC_END_LOOP);
                      EXPECT_TRUE(WaitUntilFocused(dialog, IDC_END_LOOP));
                      EXPECT_EQ(testing::DefaultButton(), IDC_END_LOOP);
                      testing::TypeKey(Key::Enter);
                    },
                    [&] {
                      dialog.GotoItem(IDC_COM_PORT);
                      EXPECT_TRUE(WaitUntilFocused(dialog, IDC_COM_PORT));
                      EXPECT_EQ(testing::DefaultButton(), IDOK);
                      testing::TypeKey(Key::Enter);
                    }});
  EXPECT_EQ(dialog.m_log, (std::vector<std::string>{"1005@0", "1@0"}));
}

int Luminance(std::uint32_t argb) {
  return (299 * ((argb >> 16) & 0xFF) + 587 * ((argb >> 8) & 0xFF) + 114 * (argb & 0xFF)) / 1000;
}

// The focused default button looks clearly unlike the same button without the focus: a dotted
// rectangle in the text colour runs round its face.
TEST_F(FocusTest, FocusedButtonCarriesAClearlyVisibleMark) {
  TestDialog dialog;
  RunModal(dialog, {[&] {
             ASSERT_TRUE(WaitUntilFocused(dialog, IDOK));
             const testing::Image focused = testing::ControlImage(IDOK);
             dialog.GotoItem(IDC_LISTEN_PORT);
             ASSERT_TRUE(WaitUntilFocused(dialog, IDC_LISTEN_PORT));
             EXPECT_EQ(testing::DefaultButton(), IDOK);
             const testing::Image unfocused = testing::ControlImage(IDOK);
             ASSERT_EQ(focused.pixels.size(), unfocused.pixels.size());
             int marked = 0;
             for (std::size_t i = 0; i < focused.pixels.size(); ++i) {
               if (std::abs(Luminance(focused.pixels[i]) - Luminance(unfocused.pixels[i])) >= 128) {
                 ++marked;
               }
             }
             // Every other pixel of a rectangle a few pixels inside the button's edge.
             EXPECT_GE(marked, focused.width) << "of " << focused.width << "x" << focused.height;
             dialog.EndDialog(IDCANCEL);
           }});
}

struct ModalCase {
  const char* name;
  // Opens the modal window over the dialog: a step of the dialog's run.
  std::function<void(TestDialog& dialog, Dialog& about)> open;
  // Closes it: a step inside the modal window's run.
  std::function<void()> close;
};

void PrintTo(const ModalCase& c, std::ostream* os) { *os << c.name; }

class ModalWindowClosing : public FocusTest, public ::testing::WithParamInterface<ModalCase> {};

// As on Windows, closing a modal window activates its owner again, and the control that had the
// focus there has it again: keys work on at once.
TEST_P(ModalWindowClosing, GivesTheOwnerItsFocusBack) {
  TestDialog dialog;
  Dialog about(IDD_ABOUT);
  m_leaveBoxesOpen = true;
  const int result = RunModal(
      dialog, {[&] {
                 ASSERT_TRUE(WaitUntilFocused(dialog));
                 dialog.GotoItem(IDC_START_LOOP);
                 ASSERT_TRUE(WaitUntilFocused(dialog, IDC_START_LOOP));
                 GetParam().open(dialog, about);
               },
               [&] {
                 // The modal window has the focus.
                 EXPECT_TRUE(testing::WaitUntil(
                     [&dialog] {
                       const testing::KeyboardFocus focus = testing::CurrentKeyboardFocus();
                       return focus.messageBox ||
                              (focus.dialog != nullptr && focus.dialog != &dialog);
                     },
                     kWindowSystemTimeoutMs));
                 GetParam().close();
               },
               [&] {
                 EXPECT_FALSE(testing::OpenMessageBox());
                 EXPECT_TRUE(WaitUntilFocused(dialog, IDC_START_LOOP));
                 EXPECT_EQ(testing::DefaultButton(), IDC_START_LOOP);
                 EXPECT_TRUE(testing::TypeKey(Key::Tab));
                 EXPECT_TRUE(WaitUntilFocused(dialog, IDC_END_LOOP));
                 EXPECT_TRUE(testing::TypeKey(Key::Escape));
               }});
  EXPECT_EQ(result, IDCANCEL);
}

void OpenAbout(TestDialog&, Dialog& about) { about.DoModal(); }
void OpenBox(TestDialog& dialog, Dialog&) { dialog.MessageBox("End loop first."); }
// F1 with no help file beside the program: a box says so.
void OpenHelpBox(TestDialog&, Dialog&) { testing::TypeKey(Key::F1); }

INSTANTIATE_TEST_SUITE_P(
    Ways, ModalWindowClosing,
    ::testing::Values(
        ModalCase{"AboutByEnter", OpenAbout, [] { testing::TypeKey(Key::Enter); }},
        ModalCase{"AboutByEscape", OpenAbout, [] { testing::TypeKey(Key::Escape); }},
        ModalCase{"AboutByOkButton", OpenAbout, [] { testing::ClickControl(IDOK); }},
        ModalCase{"AboutByCloseBox", OpenAbout, [] { testing::ClickCloseBox(); }},
        ModalCase{"MessageBoxByEnter", OpenBox, [] { testing::TypeKey(Key::Enter); }},
        ModalCase{"MessageBoxByEscape", OpenBox, [] { testing::TypeKey(Key::Escape); }},
        ModalCase{"HelpBoxByEnter", OpenHelpBox, [] { testing::TypeKey(Key::Enter); }}),
    [](const ::testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.name); });

struct KeyCase {
  const char* name;
  Key key;
  int aboutResult;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ClickOnTheHeldOwner : public FocusTest, public ::testing::WithParamInterface<KeyCase> {};

// The main dialog, held while the About box is up, takes no focus from a click: the About box
// keeps it, and Enter or Escape still end it.
TEST_P(ClickOnTheHeldOwner, LeavesTheFocusWithTheAboutBox) {
  TestDialog dialog;
  Dialog about(IDD_ABOUT);
  int aboutResult = 0;
  RunModal(dialog, {[&] {
                      ASSERT_TRUE(WaitUntilPlaced(dialog));
                      aboutResult = about.DoModal();
                    },
                    [&] {
                      ASSERT_TRUE(WaitUntilFocused(about, IDOK));
                      // A point of the dialog's client area that the About box leaves free.
                      const Rect owner = testing::WindowGeometry(dialog);
                      const Rect box = testing::FrameGeometry(about);
                      const int x = owner.x + owner.width / 2;
                      const int y = owner.y + (box.y - owner.y) / 2;
                      ASSERT_LT(y, box.y);
                      testing::ClickScreen(x, y);
                      testing::HandleEventsFor(200);
                      EXPECT_EQ(testing::CurrentKeyboardFocus().dialog, &about);
                      EXPECT_TRUE(testing::TypeKey(GetParam().key));
                    },
                    [&] {
                      EXPECT_TRUE(WaitUntilFocused(dialog));
                      dialog.EndDialog(IDCANCEL);
                    }});
  EXPECT_EQ(aboutResult, GetParam().aboutResult);
  EXPECT_TRUE(dialog.m_log.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, ClickOnTheHeldOwner,
                         ::testing::Values(KeyCase{"Enter", Key::Enter, IDOK},
                                           KeyCase{"Escape", Key::Escape, IDCANCEL}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qv::ui::test
