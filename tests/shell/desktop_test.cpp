// The program's dialogs on a desktop: where they open, what the window manager takes them for,
// and where the keyboard goes when the About box or a message box closes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "platform/ui/ids.h"
#include "platform/ui/testing/qt/testing.h"
#include "res/resource_ids.h"
#include "shell/bridge_dialog.h"
#include "tests/shell/shell_fixture.h"

namespace {

namespace ui = qv::ui::testing;
using qv::ui::Dialog;
using qv::ui::IDCANCEL;
using qv::ui::IDOK;

// How long a step waits for the window system (the X server, the window manager) to act.
constexpr int kWindowSystemTimeoutMs = 5000;

class DesktopTest : public qv::test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Boxes stay up until a step answers them, as the operator would.
    ui::SetMessageBoxObserver([this](const ui::MessageBoxInfo& box) {
      boxes.push_back(box);
      return false;
    });
  }

  static const Dialog* Front() { return ui::FrontDialog(); }
  static bool Placed(const Dialog& window) {
    return ui::WaitUntil([&window] { return ui::WindowPlaced(window); }, kWindowSystemTimeoutMs);
  }
  // The keyboard on the dialog's control id (0: any), in the window system and in the toolkit.
  static bool Focused(const Dialog& window, int id = 0) {
    return ui::WaitUntil(
        [&window, id] {
          const ui::KeyboardFocus focus = ui::CurrentKeyboardFocus();
          return focus.dialog == &window && (id == 0 ? focus.control != 0 : focus.control == id);
        },
        kWindowSystemTimeoutMs);
  }
  static bool BoxFocused() {
    return ui::WaitUntil([] { return ui::CurrentKeyboardFocus().messageBox; },
                         kWindowSystemTimeoutMs);
  }

  CBridgeDialog dialog;
};

int CentreX(qv::ui::Rect rect) { return rect.x + rect.width / 2; }
int CentreY(qv::ui::Rect rect) { return rect.y + rect.height / 2; }

TEST_F(DesktopTest, MainDialogOpensCentredOnTheScreenAsATopLevelWindow) {
  ui::PostIdleAction([this] {
    EXPECT_TRUE(Placed(dialog));
    const qv::ui::Rect frame = ui::FrameGeometry(dialog);
    const qv::ui::Rect screen = ui::ScreenGeometry();
    EXPECT_LE(std::abs(CentreX(frame) - CentreX(screen)), 1);
    EXPECT_LE(std::abs(CentreY(frame) - CentreY(screen)), 1);
    const ui::WindowRole role = ui::WindowRoleOf(dialog);
    EXPECT_TRUE(role.normal);
    EXPECT_FALSE(role.transient);
    EXPECT_TRUE(Focused(dialog, IDOK));
    EXPECT_EQ(ui::DefaultButton(), IDOK);
    ui::TypeKey(ui::Key::Escape);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(DesktopTest, AboutBoxFromTheSystemMenuOpensCentredOverTheMainDialogAndBelongsToIt) {
  ui::PostIdleAction([this] {
    EXPECT_TRUE(Placed(dialog));
    ui::ChooseSystemMenuItem(IDM_ABOUT);
  });
  ui::PostIdleAction([this] {
    const Dialog* about = Front();
    ASSERT_NE(about, &dialog);
    EXPECT_TRUE(Placed(*about));
    const qv::ui::Rect box = ui::FrameGeometry(*about);
    const qv::ui::Rect owner = ui::FrameGeometry(dialog);
    EXPECT_LE(std::abs(CentreX(box) - CentreX(owner)), 1);
    EXPECT_LE(std::abs(CentreY(box) - CentreY(owner)), 1);
    const ui::WindowRole role = ui::WindowRoleOf(*about);
    EXPECT_FALSE(role.normal);
    EXPECT_EQ(role.transientFor, &dialog);
    EXPECT_TRUE(Focused(*about, IDOK));
    ui::TypeKey(ui::Key::Enter);
  });
  ui::PostIdleAction([] { ui::TypeKey(ui::Key::Escape); });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

struct BoxCase {
  const char* name;
  // Opens the modal window, the keyboard on control `from`.
  std::function<void()> open;
  // Closes it, once it has the keyboard.
  std::function<void()> close;
  int from;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class ModalWindowClosing : public DesktopTest, public ::testing::WithParamInterface<BoxCase> {};

// The main dialog is active again with the keyboard where it was, and keys work on at once.
TEST_P(ModalWindowClosing, GivesTheMainDialogTheKeyboardBack) {
  ui::PostIdleAction([this] {
    ASSERT_TRUE(Focused(dialog));
    dialog.GotoItem(GetParam().from);
    ASSERT_TRUE(Focused(dialog, GetParam().from));
    GetParam().open();
  });
  ui::PostIdleAction([this] {
    EXPECT_TRUE(ui::WaitUntil(
        [this] {
          const ui::KeyboardFocus focus = ui::CurrentKeyboardFocus();
          return focus.messageBox || (focus.dialog != nullptr && focus.dialog != &dialog);
        },
        kWindowSystemTimeoutMs));
    GetParam().close();
  });
  ui::PostIdleAction([this] {
    EXPECT_EQ(Front(), &dialog);
    EXPECT_TRUE(Focused(dialog, GetParam().from));
    EXPECT_TRUE(ui::TypeKey(ui::Key::Tab));
    EXPECT_TRUE(Focused(dialog, IDC_START_LOOP));
    EXPECT_TRUE(ui::TypeKey(ui::Key::Escape));
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ModalWindowClosing,
    ::testing::Values(BoxCase{"AboutByEnter", [] { ui::ChooseSystemMenuItem(IDM_ABOUT); },
                              [] { ui::TypeKey(ui::Key::Enter); }, IDC_COM_PORT},
                      BoxCase{"AboutByCloseBox", [] { ui::ChooseSystemMenuItem(IDM_ABOUT); },
                              [] { ui::ClickCloseBox(); }, IDC_COM_PORT},
                      // No help file lies beside the test program: a box says so.
                      BoxCase{"HelpBox", [] { ui::TypeKey(ui::Key::F1); },
                              [] { ui::TypeKey(ui::Key::Enter); }, IDC_COM_PORT}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// The warning about a refused field: once it has gone, the field has the keyboard, its text
// selected for typing over.
TEST_F(DesktopTest, RefusedFieldHasTheKeyboardOnceTheWarningHasGone) {
  ui::PostIdleAction([this] {
    ASSERT_TRUE(Focused(dialog));
    dialog.GotoItem(IDC_LISTEN_PORT);
    ui::SetTextAccessibly(IDC_COM_PORT, "-1");
    ui::TypeKey(ui::Key::Enter);
  });
  ui::PostIdleAction([] {
    EXPECT_TRUE(BoxFocused());
    ui::TypeKey(ui::Key::Enter);
  });
  ui::PostIdleAction([this] {
    EXPECT_TRUE(Focused(dialog, IDC_COM_PORT));
    EXPECT_EQ(ui::SelectedText(IDC_COM_PORT), "-1");
    EXPECT_TRUE(ui::TypeKey(ui::Key::Escape));
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front().icon, ui::MessageBoxIcon::Exclamation);
}

// While the About box is up, a click on the main dialog leaves the keyboard with the About box.
TEST_F(DesktopTest, ClickOnTheMainDialogBehindTheAboutBoxLeavesItTheKeyboard) {
  ui::PostIdleAction([this] {
    EXPECT_TRUE(Placed(dialog));
    ui::ChooseSystemMenuItem(IDM_ABOUT);
  });
  ui::PostIdleAction([this] {
    const Dialog* about = Front();
    ASSERT_NE(about, &dialog);
    ASSERT_TRUE(Focused(*about, IDOK));
    // A point of the main dialog that the About box leaves free, in its top line.
    const qv::ui::Rect owner = ui::WindowGeometry(dialog);
    const qv::ui::Rect box = ui::FrameGeometry(*about);
    const int y = owner.y + (box.y - owner.y) / 2;
    ASSERT_LT(y, box.y);
    ui::ClickScreen(owner.x + owner.width / 2, y);
    ui::HandleEventsFor(200);
    EXPECT_EQ(ui::CurrentKeyboardFocus().dialog, about);
    EXPECT_TRUE(ui::TypeKey(ui::Key::Escape));
  });
  ui::PostIdleAction([this] {
    EXPECT_TRUE(Focused(dialog, IDOK));
    ui::TypeKey(ui::Key::Escape);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
