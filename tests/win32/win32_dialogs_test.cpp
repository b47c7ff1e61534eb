// The Win32 backend with the program's own dialogs, made from the resources linked into this test
// program as into Quorvellin.exe: the system menu, the icons, the one-message pump, keys through
// the dialog manager, the About box's owner, the status line's pace and fit, and clicks queued
// behind the About box.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/help.h"
#include "platform/ui/ids.h"
#include "platform/ui/testing.h"
#include "platform/ui/text_pace.h"
#include "platform/ui/win32/dialog_window_impl.h"
#include "res/resource_ids.h"
#include "shell/bridge_app.h"
#include "shell/bridge_dialog.h"
#include "tests/support/stalled_dialogs.h"
#include "tests/support/status_fit_cases.h"
#include "tests/support/udp_sender.h"

namespace {

namespace ui = qv::ui;

constexpr auto kShownTimeout = std::chrono::seconds(1);
// Long enough for many paint intervals, and for many more passes of the pump.
constexpr auto kBurst = std::chrono::milliseconds(500);
constexpr int kMaxRefreshes = 200'000;
// Texts the status control may be given, and so paints, per millisecond of the burst: one per
// interval. Given each change, it would take one per pass.
constexpr double kShowsPerMs = 1.0 / ui::kTextPaintIntervalMs;
// One paint more at either end: the first change is shown at once, the last at the interval's end.
constexpr int kEndShows = 2;

HWND WindowOf(const ui::Dialog& dialog) {
  const ui::DialogWindow* window = ui::Dispatcher::WindowOf(dialog);
  return window != nullptr ? window->GetImpl().hwnd : nullptr;
}

// A key pressed and released, as the keyboard queues it for the window with the focus.
void PostKey(HWND hwnd, WPARAM key) {
  const LPARAM scanCode = static_cast<LPARAM>(MapVirtualKeyA(static_cast<UINT>(key), 0)) << 16;
  PostMessageA(hwnd, WM_KEYDOWN, key, scanCode | 1);
  PostMessageA(hwnd, WM_KEYUP, key, scanCode | static_cast<LPARAM>(0xC0000001));
}

// The control with the focus, or the dialog while no window of this program is active (a Wine
// prefix without a display).
HWND FocusOr(HWND dialog) {
  const HWND focus = GetFocus();
  return focus != nullptr ? focus : dialog;
}

std::string WindowText(HWND hwnd) {
  std::array<char, 64> text{};
  GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// Lets the dialog's pump run until the control shows the text; false when it still does not after
// a second.
bool PumpUntilShown(ui::Dialog& dialog, HWND control, const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  while (WindowText(control) != text && std::chrono::steady_clock::now() - start < kShownTimeout) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    dialog.PumpOneMessage();
  }
  return WindowText(control) == text;
}

// Counts the texts one control is given, for as long as it lives: each is painted at once (Wine's
// static control paints as it takes the text, Windows' when its update follows).
class ShowCounter {
 public:
  explicit ShowCounter(HWND control) : m_control(control) {
    g_counter = this;
    m_original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Counting)));
  }
  ~ShowCounter() {
    SetWindowLongPtrA(m_control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_original));
    g_counter = nullptr;
  }
  ShowCounter(const ShowCounter&) = delete;
  ShowCounter& operator=(const ShowCounter&) = delete;

  int Shows() const { return m_shows; }

 private:
  static LRESULT CALLBACK Counting(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) ++g_counter->m_shows;
    return CallWindowProcA(g_counter->m_original, hwnd, message, wParam, lParam);
  }

  static inline ShowCounter* g_counter = nullptr;
  HWND m_control;
  WNDPROC m_original = nullptr;
  int m_shows = 0;
};

POINT Centre(HWND hwnd) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class Win32Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::Reset();
    qv::test::FailAndEndStalledDialogs();
  }
  void TearDown() override { ui::testing::Reset(); }

  // Runs the main dialog; check runs inside its modal run, then the dialog is cancelled.
  int WhileMainDialogRuns(const std::function<void(CBridgeDialog&, HWND)>& check) {
    ui::testing::PostIdleAction([&] {
      check(m_dialog, WindowOf(m_dialog));
      m_dialog.EndDialog(ui::IDCANCEL);
    });
    return m_dialog.DoModal();
  }

  CBridgeApp m_app;  // hands over the resources; takes the help command
  CBridgeDialog m_dialog;
};

TEST_F(Win32Dialogs, SystemMenuEndsWithSeparatorAndAbout) {
  WhileMainDialogRuns([](CBridgeDialog&, HWND hwnd) {
    const HMENU menu = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_NE(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUT));
    char text[64] = {};
    GetMenuStringA(menu, static_cast<UINT>(count - 1), text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&About Quorvellin...");
  });
}

TEST_F(Win32Dialogs, IconsAreTheProgramsIconGroup) {
  WhileMainDialogRuns([](CBridgeDialog&, HWND hwnd) {
    const HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_APP));
    ASSERT_NE(icon, nullptr);
    const auto expected = reinterpret_cast<LRESULT>(icon);
    EXPECT_EQ(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0), expected);
    EXPECT_EQ(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0), expected);
    EXPECT_EQ(SendMessageA(hwnd, WM_QUERYDRAGICON, 0, 0), expected);
  });
}

TEST_F(Win32Dialogs, PumpTakesOneMessagePerPass) {
  WhileMainDialogRuns([](CBridgeDialog& dialog, HWND hwnd) {
    constexpr UINT kProbe = WM_APP + 1;
    PostMessageA(hwnd, kProbe, 0, 0);
    PostMessageA(hwnd, kProbe, 0, 0);
    MSG message;
    dialog.PumpOneMessage();
    EXPECT_TRUE(PeekMessageA(&message, hwnd, kProbe, kProbe, PM_NOREMOVE));
    dialog.PumpOneMessage();
    EXPECT_FALSE(PeekMessageA(&message, hwnd, kProbe, kProbe, PM_NOREMOVE));
  });
}

// While a loop runs, keys reach the controls as they come: no characters are made of them.
TEST_F(Win32Dialogs, BlockedKeyboardTypesNothingAndTheModalRunTypes) {
  HWND edit = nullptr;
  ui::testing::PostIdleAction([&] {
    edit = GetDlgItem(WindowOf(m_dialog), IDC_LISTEN_PORT);
    m_dialog.SetItemText(IDC_LISTEN_PORT, "");
    SetFocus(edit);
    m_dialog.SetKeyboardBlocked(true);
    PostKey(edit, '7');
    for (int pass = 0; pass < 8; ++pass) m_dialog.PumpOneMessage();
    EXPECT_EQ(m_dialog.GetItemText(IDC_LISTEN_PORT), "");
    m_dialog.SetKeyboardBlocked(false);
    PostKey(edit, '7');
  });
  ui::testing::PostIdleAction([&] {
    EXPECT_EQ(m_dialog.GetItemText(IDC_LISTEN_PORT), "7");
    m_dialog.EndDialog(ui::IDCANCEL);
  });
  m_dialog.DoModal();
}

struct KeyCase {
  const char* name;
  WPARAM key;
  int result;
};

class Win32DialogKeys : public Win32Dialogs, public ::testing::WithParamInterface<KeyCase> {};

// With the focus on "quit", the default button: Enter is the OK command, Escape the cancel one.
TEST_P(Win32DialogKeys, EndTheIdleDialog) {
  ui::testing::PostIdleAction([this] { PostKey(FocusOr(WindowOf(m_dialog)), GetParam().key); });
  EXPECT_EQ(m_dialog.DoModal(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Keys, Win32DialogKeys,
                         ::testing::Values(KeyCase{"Enter", VK_RETURN, ui::IDOK},
                                           KeyCase{"Escape", VK_ESCAPE, ui::IDCANCEL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Win32Dialogs, F1AsksForTheMainDialogsTopic) {
  std::vector<ui::HelpRequest> requests;
  ui::testing::SetHelpObserver([&](const ui::HelpRequest& request) {
    requests.push_back(request);
    return true;
  });
  ui::testing::PostIdleAction([this] { PostKey(FocusOr(WindowOf(m_dialog)), VK_F1); });
  ui::testing::PostIdleAction([this] { m_dialog.EndDialog(ui::IDCANCEL); });
  m_dialog.DoModal();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, ui::HELP_CONTEXT);
  EXPECT_EQ(requests[0].data, 0x20066u);
  EXPECT_TRUE(requests[0].helpFile.ends_with(".HLP")) << requests[0].helpFile;
}

// The About box from the system menu: owned by the main dialog, which is disabled meanwhile,
// and centred over it.
TEST_F(Win32Dialogs, AboutBoxIsOwnedAndCentredOverTheMainDialog) {
  HWND main = nullptr;
  ui::testing::PostIdleAction([&] {
    main = WindowOf(m_dialog);
    PostMessageA(main, WM_SYSCOMMAND, IDM_ABOUT, 0);
  });
  ui::testing::PostIdleAction([&] {
    ui::Dialog* about = ui::testing::FrontDialog();
    ASSERT_NE(about, &m_dialog);
    const HWND hwnd = WindowOf(*about);
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), main);
    EXPECT_FALSE(IsWindowEnabled(main));
    const POINT aboutCentre = Centre(hwnd);
    const POINT mainCentre = Centre(main);
    EXPECT_LE(std::abs(aboutCentre.x - mainCentre.x), 1);
    EXPECT_LE(std::abs(aboutCentre.y - mainCentre.y), 1);
    about->EndDialog(ui::IDOK);
  });
  ui::testing::PostIdleAction([&] {
    EXPECT_TRUE(IsWindowEnabled(main));
    m_dialog.EndDialog(ui::IDCANCEL);
  });
  m_dialog.DoModal();
}

// Clicks queued together during a loop (About from the system menu, "End Loop", "Start Loop") wait
// behind the About box for the main dialog and run once it is closed, in order: the first loop
// ends, then a new one starts. No loop ever runs inside the About box's modal run, beside the one
// that holds the line. COM port 7 is the end-to-end run's line.
TEST_F(Win32Dialogs, ClicksQueuedBehindTheAboutBoxRunInOrderOnceItCloses) {
  HWND main = nullptr;
  bool clicked = false;
  bool pumpedBehindAbout = false;
  std::vector<std::string> statusesPumped;
  const auto started = std::chrono::steady_clock::now();
  ui::testing::PostIdleAction([&] {
    main = WindowOf(m_dialog);
    m_dialog.SetItemText(IDC_COM_PORT, "7");
    m_dialog.SetItemText(IDC_LISTEN_PORT, std::to_string(qv::test::FreeUdpPort()));
    PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_START_LOOP, BN_CLICKED), 0);
  });
  ui::testing::PostIdleAction([&] {
    ui::Dialog* about = ui::testing::FrontDialog();
    ASSERT_NE(about, &m_dialog);
    about->EndDialog(ui::IDOK);
  });
  ui::testing::PostIdleAction([&] { m_dialog.EndDialog(ui::IDCANCEL); });
  ui::testing::SetPumpHook([&](ui::Dialog&) {
    if (ui::testing::FrontDialog() != &m_dialog) {
      // A loop that runs inside the About box's modal run: end it.
      pumpedBehindAbout = true;
      m_dialog.m_bIdle = true;
      return;
    }
    if (statusesPumped.empty() || statusesPumped.back() != m_dialog.m_strStatus) {
      statusesPumped.push_back(m_dialog.m_strStatus);
    }
    if (!clicked) {
      // Marks the first loop: a new one shows "No data yet." again.
      clicked = true;
      m_dialog.m_strStatus = "first loop";
      // A port the first loop leaves free, so that a loop started inside the About box would
      // run rather than stop at a box; the end of the first loop writes its own port back.
      m_dialog.SetItemText(IDC_LISTEN_PORT, std::to_string(qv::test::FreeUdpPort()));
      PostMessageA(main, WM_SYSCOMMAND, IDM_ABOUT, 0);
      PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_END_LOOP, BN_CLICKED), 0);
      PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_START_LOOP, BN_CLICKED), 0);
    } else if (statusesPumped.size() == 3) {
      m_dialog.m_bIdle = true;
    } else if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
      ADD_FAILURE() << "watchdog: the loop ran too long";
      m_dialog.m_bIdle = true;
    }
  });
  EXPECT_EQ(m_dialog.DoModal(), ui::IDCANCEL);
  EXPECT_FALSE(pumpedBehindAbout);
  EXPECT_EQ(statusesPumped,
            (std::vector<std::string>{"No data yet.", "first loop", "No data yet."}));
  EXPECT_EQ(m_dialog.m_strStatus, "Not Active.");
}

// The status line refreshed as the forwarding loop refreshes it, after every datagram, with a pass
// of the pump after each: the text reads back at once, the control paints it at the pace of a
// reader, and shows the last one once the burst is over.
TEST_F(Win32Dialogs, StatusBurstReadsBackAtOncePaintsAtAReadersPaceAndShowsTheLastText) {
  WhileMainDialogRuns([](CBridgeDialog& dialog, HWND hwnd) {
    const HWND control = GetDlgItem(hwnd, IDC_RECEIVED);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(PumpUntilShown(dialog, control, dialog.m_strStatus));
    const ShowCounter counter(control);
    int misread = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int count = 1; count <= kMaxRefreshes && std::chrono::steady_clock::now() - start < kBurst;
         ++count) {
      dialog.m_strStatus = std::to_string(count) + " bytes";
      dialog.UpdateData(false);
      if (dialog.GetItemText(IDC_RECEIVED) != dialog.m_strStatus) ++misread;
      dialog.PumpOneMessage();
    }
    const double burstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    dialog.m_strStatus = "Not Active.";
    dialog.UpdateData(false);
    EXPECT_EQ(dialog.GetItemText(IDC_RECEIVED), "Not Active.");
    EXPECT_TRUE(PumpUntilShown(dialog, control, "Not Active."));
    EXPECT_EQ(misread, 0);
    EXPECT_GE(counter.Shows(), 1);
    EXPECT_LE(counter.Shows(), burstMs * kShowsPerMs + kEndShows);
  });
}

class Win32StatusFit : public Win32Dialogs,
                       public ::testing::WithParamInterface<qv::test::StatusFitCase> {};

// A static text wider than its control wraps, and the control's one line cuts off the rest: the
// text, measured in the control's own font, must fit the control's client area, and laid out as
// the control lays it out, take one line. The font must be the template's, not a stand-in (a Wine
// prefix needs Wine's own fonts for that).
TEST_P(Win32StatusFit, TextFitsTheStatusControl) {
  const std::string text = qv::test::StatusText(GetParam());
  WhileMainDialogRuns([&text](CBridgeDialog& dialog, HWND hwnd) {
    dialog.m_strStatus = text;
    dialog.UpdateData(false);
    const HWND control = GetDlgItem(hwnd, IDC_RECEIVED);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(PumpUntilShown(dialog, control, text));
    const HDC dc = GetDC(control);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, sizeof face, face);
    SIZE extent = {};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    RECT client = {};
    GetClientRect(control, &client);
    RECT laidOut = {0, 0, client.right, 0};
    DrawTextA(dc, text.c_str(), -1, &laidOut, DT_CALCRECT | DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    EXPECT_STREQ(face, "MS Sans Serif");
    EXPECT_LE(extent.cx, client.right) << '"' << text << "\" takes " << extent.cx << " in " << face;
    EXPECT_LE(laidOut.bottom, client.bottom) << '"' << text << "\" wraps";
  });
}

INSTANTIATE_TEST_SUITE_P(Texts, Win32StatusFit, ::testing::ValuesIn(qv::test::kStatusFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
