// The shell around the loop: the system menu and the About box, help, the icon, closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/help.h"
#include "platform/ui/ids.h"
#include "res/resource_ids.h"
#include "shell/bridge_dialog.h"
#include "tests/shell/shell_fixture.h"

namespace {

namespace ui = qv::ui::testing;
using qv::ui::Dialog;
using qv::ui::IDCANCEL;
using qv::ui::IDOK;

constexpr int kWindowSystemTimeoutMs = 5000;

// Lets a test send system commands that no menu entry carries.
class BridgeDialog : public CBridgeDialog {
 public:
  using CBridgeDialog::OnSysCommand;
};

// The tests post their input first and then call DoModal, which blocks until some action ends the
// dialog. The last action therefore has to close it, or the test would not get past DoModal.
class ShellTest : public qv::test::ShellTest {
 protected:
  // Gives 0 when no dialog is in front, so a comparison with a template fails instead of following
  // a null pointer.
  int FrontTemplate() {
    Dialog* front = ui::FrontDialog();
    return front != nullptr ? front->TemplateId() : 0;
  }
  BridgeDialog dialog;
};

TEST_F(ShellTest, SystemMenuEndsWithASeparatorAndAbout) {
  std::vector<qv::ui::SystemMenu::Item> items;
  // The entries are copied while the menu is open. Escape then closes the menu, and quitting is
  // left to the next action.
  ui::PostIdleAction([&] {
    ui::RightClickBackground();
    items = ui::SystemMenuEntries();
    ui::PressKey(ui::Key::Escape);
  });
  ui::PostIdleAction([] { ui::ClickControl(IDOK); });
  dialog.DoModal();
  // Stops the test before items.size() - 2 could wrap around on a list that is too short.
  ASSERT_GE(items.size(), 3u);
  EXPECT_TRUE(items[items.size() - 2].separator);
  EXPECT_EQ(items.back().id, IDM_ABOUT);
  EXPECT_EQ(items.back().text, "&About Quorvellin...");
}

struct SysCase {
  const char* name;
  int command;
  bool opensAbout;
};
void PrintTo(const SysCase& c, std::ostream* os) { *os << c.name; }

class SystemCommand : public ShellTest, public ::testing::WithParamInterface<SysCase> {};

TEST_P(SystemCommand, OpensAboutOnlyForItsCommand) {
  int seen = 0;
  ui::PostIdleAction([this] { dialog.OnSysCommand(GetParam().command); });
  // Runs inside the About box's modal run when it opened, else after the command.
  ui::PostIdleAction([&] {
    seen = FrontTemplate();
    // Sent only when the box is open: in the main dialog Escape would cancel, and DoModal would
    // return IDCANCEL instead of the IDOK expected below.
    if (seen == IDD_ABOUT) ui::PressKey(ui::Key::Escape);
  });
  ui::PostIdleAction([] { ui::ClickControl(IDOK); });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(seen, GetParam().opensAbout ? IDD_ABOUT : IDD_BRIDGE_DIALOG);
}

// The low four bits of a command must not matter: 0x0011 and 0x001F both become 0x0010 once those
// bits are cleared and open the box, while 0x0020 stays different and does not.
INSTANTIATE_TEST_SUITE_P(
    Commands, SystemCommand,
    ::testing::Values(SysCase{"About", 0x0010, true}, SysCase{"AboutLowBits1", 0x0011, true},
                      SysCase{"AboutLowBitsF", 0x001F, true}, SysCase{"Next", 0x0020, false},
                      SysCase{"Below", 0x0000, false}, SysCase{"Move", 0xF010, false},
                      SysCase{"Minimize", 0xF020, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
  const char* name;
  void (*end)();
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class AboutBox : public ShellTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(AboutBox, OpensCentredOverTheMainDialogAndEnds) {
  qv::ui::Rect mainWindow{}, about{};
  // Starts as true so that the test fails if the action that should clear it never gets that far.
  bool mainTookClick = true;
  int afterwards = 0;
  ui::PostIdleAction([] { ui::ChooseSystemMenuItem(IDM_ABOUT); });
  ui::PostIdleAction([&] {
    // A failed ASSERT leaves only this lambda. The next action still clicks IDOK, so the test goes
    // on to its remaining checks.
    ASSERT_EQ(FrontTemplate(), IDD_ABOUT);
    // Both windows with the frames that the window manager gave them.
    const Dialog& box = *ui::FrontDialog();
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::WindowPlaced(dialog) && ui::WindowPlaced(box); },
                              kWindowSystemTimeoutMs));
    mainWindow = ui::FrameGeometry(dialog);
    about = ui::FrameGeometry(box);
    // Tried while the box is still open, because the click has to be refused by a main dialog that
    // the box blocks. The geometry is also taken before end() closes the box.
    mainTookClick = ui::ClickControl(IDC_START_LOOP);
    GetParam().end();
  });
  ui::PostIdleAction([&] {
    afterwards = FrontTemplate();
    ui::ClickControl(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(afterwards, IDD_BRIDGE_DIALOG);
  EXPECT_FALSE(mainTookClick);
  EXPECT_TRUE(boxes.empty());
  // Centres are compared, not corners, as the windows differ in size. Halving in integers drops
  // half a pixel for odd sizes (301 / 2 is 150), which the tolerance of 2 absorbs.
  EXPECT_NEAR(about.x + about.width / 2, mainWindow.x + mainWindow.width / 2, 2);
  EXPECT_NEAR(about.y + about.height / 2, mainWindow.y + mainWindow.height / 2, 2);
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutBox,
                         ::testing::Values(EndCase{"OkButton", [] { ui::ClickControl(IDOK); }},
                                           EndCase{"Enter", [] { ui::PressKey(ui::Key::Enter); }},
                                           EndCase{"Escape", [] { ui::PressKey(ui::Key::Escape); }},
                                           EndCase{"CloseBox", [] { ui::ClickCloseBox(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HelpCase {
  const char* name;
  bool inAbout;
  unsigned modifiers;
  std::vector<std::uint32_t> contexts;
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class Help : public ShellTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(Help, F1AsksForTheTopicOfTheDialogInFront) {
  std::vector<qv::ui::HelpRequest> requests;
  ui::SetHelpObserver([&](const qv::ui::HelpRequest& request) {
    requests.push_back(request);
    return true;
  });
  if (GetParam().inAbout) ui::PostIdleAction([] { ui::ChooseSystemMenuItem(IDM_ABOUT); });
  ui::PostIdleAction([] { ui::PressKey(ui::Key::F1, GetParam().modifiers); });
  // Closes the About box only if it is in front. An unconditional click would quit the main dialog
  // here in the other cases, before the last action runs.
  ui::PostIdleAction([] {
    if (ui::FrontDialog()->TemplateId() == IDD_ABOUT) ui::ClickControl(IDOK);
  });
  ui::PostIdleAction([] { ui::ClickControl(IDOK); });
  dialog.DoModal();
  std::vector<std::uint32_t> contexts;
  for (const auto& request : requests) {
    EXPECT_EQ(request.command, qv::ui::HELP_CONTEXT);
    // The extension is added to the full path of the running program, not put in place of another:
    // /tmp/shell gives /tmp/shell.HLP.
    EXPECT_EQ(request.helpFile, std::filesystem::read_symlink("/proc/self/exe").string() + ".HLP");
    contexts.push_back(request.data);
  }
  // For F1 with a modifier the expected list is empty, so this comparison is what proves that no
  // help was requested; the loop above has nothing to check then.
  EXPECT_EQ(contexts, GetParam().contexts);
}

INSTANTIATE_TEST_SUITE_P(Keys, Help,
                         ::testing::Values(HelpCase{"MainDialog", false, 0, {0x20066}},
                                           HelpCase{"AboutBox", true, 0, {0x20064}},
                                           HelpCase{"WithShift", false, ui::kShift, {}},
                                           HelpCase{"WithControl", false, ui::kControl, {}},
                                           HelpCase{"WithAlt", false, ui::kAlt, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, WindowCarriesTheIconAtBothSizes) {
  std::vector<int> sizes;
  ui::PostIdleAction([&] {
    sizes = ui::WindowIconSizes();
    ui::ClickControl(IDOK);
  });
  dialog.DoModal();
  // Sorted so that the order in which the sizes are reported does not matter; a missing, extra or
  // repeated size still fails.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
}

TEST_F(ShellTest, ComSettingsCannotBeClicked) {
  // True beforehand, so a click that was never tried cannot pass for a refused one.
  bool clicked = true;
  ui::PostIdleAction([&] {
    clicked = ui::ClickControl(IDC_COM_SETTINGS);
    ui::ClickControl(IDOK);
  });
  dialog.DoModal();
  EXPECT_FALSE(clicked);
}

struct CloseCase {
  const char* name;
  void (*close)();
  int result;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class Closing : public ShellTest, public ::testing::WithParamInterface<CloseCase> {};

// The window state is checked after DoModal has returned: besides giving the right result, each
// way out must leave no dialog in front and have shown no message box.
TEST_P(Closing, EndsTheDialogAndLeavesNoWindow) {
  ui::PostIdleAction(GetParam().close);
  EXPECT_EQ(dialog.DoModal(), GetParam().result);
  EXPECT_FALSE(dialog.HasWindow());
  EXPECT_EQ(ui::FrontDialog(), nullptr);
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Closing,
    ::testing::Values(CloseCase{"Quit", [] { ui::ClickControl(IDOK); }, IDOK},
                      CloseCase{"Escape", [] { ui::PressKey(ui::Key::Escape); }, IDCANCEL},
                      CloseCase{"CloseBox", [] { ui::ClickCloseBox(); }, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, QuitWithARefusedFieldWarnsAndStaysOpen) {
  int front = 0;
  ui::PostIdleAction([] {
    ui::SetTextAccessibly(IDC_COM_PORT, "-1");
    ui::ClickControl(IDOK);
  });
  ui::PostIdleAction([&] {
    // Read after the refused quit, to show that the main dialog is still there. Escape then gets
    // out although the field still holds -1, which is why the result is IDCANCEL.
    front = FrontTemplate();
    ui::PressKey(ui::Key::Escape);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(front, IDD_BRIDGE_DIALOG);
  // Has to stop the test on a mismatch, since front() on an empty vector is undefined.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front().icon, ui::MessageBoxIcon::Exclamation);
}

}  // namespace
