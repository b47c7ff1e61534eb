// The Qt backend's test driver: drives a dialog through its real widgets, on the offscreen platform
// or on an X display, and reads what they show. Functions that name a control act on the dialog in
// front and return an empty value (or false) when it has no such control.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/control_kind.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/testing.h"

namespace qv::ui::testing {

// --- The toolkit's events ---

// Handles the toolkit's events until condition holds, for at most timeoutMs. True when it held.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);
// Handles the toolkit's events for ms.
void HandleEventsFor(int ms);

// --- Input ---

// Clicks the button or check box through its widget, as the mouse would. False when it is
// missing or disabled, or its dialog is held behind a modal box or dialog.
bool ClickControl(int id);
// Asks the dialog in front to close, as its close box (or the window manager) does.
void ClickCloseBox();
// Sets an edit field's text through the toolkit's accessibility interface.
bool SetTextAccessibly(int id, std::string_view text);

enum class Key { Enter, Escape, Tab, Space, F1, F10, Menu };
enum Modifier : unsigned { kShift = 1, kControl = 2, kAlt = 4 };
// Real key press and release events to the focused control of the dialog in front (or to the
// dialog itself), travelling the way the toolkit delivers keys.
void PressKey(Key key, unsigned modifiers = 0);
// Character keys, one press and release each.
void TypeText(std::string_view text);

// A key pressed and released on the keyboard: the window system sends it to the window it has
// given the focus, the toolkit to that window's focused control. On X11 it goes through the X
// server (XTEST); elsewhere to the toolkit's active window. True once this program has taken it
// in (a window held behind a modal one drops it then); false when it never came.
bool TypeKey(Key key);
// A left click at a point of the screen, through the window system as TypeKey goes (the window
// manager may act on it first). True once this program has taken it in; false when it never came.
bool ClickScreen(int x, int y);

// --- What the dialog in front shows ---

std::string GetItemText(int id);
int ControlCheck(int id);
bool ControlEnabled(int id);
std::string SelectedText(int id);
std::string AccessibleName(int id);
// The text a static text shows now. GetItemText is the text last set, read back at once; the
// screen follows within the label's paint interval.
std::string ShownText(int id);
// Lets the toolkit handle what is pending and run on until every static text of the dialog in
// front shows the text last set; false when one still does not after two seconds.
bool WaitUntilTextsShown();
// From now on, counts the paints of the control, and the paints and layout requests its dialog
// receives.
void CountRepaints(int id);
struct RepaintCount {
  int paints;
  int dialogPaints;
  int layoutRequests;
};
RepaintCount Repaints(int id);
// The identifier of the focused control: 0 when none, -1 for a control without one.
int FocusedControl();

using ui::ControlKind;

struct ControlInfo {
  int id;
  ControlKind kind;
  std::string text;
  Rect geometry;   // pixels, in the dialog's client area
  int textWidth;   // pixels the text takes in the control's font
  int textRoom;    // pixels the control's look leaves for its text
  int textHeight;  // the font's line height
  int roomHeight;
};
std::vector<ControlInfo> Controls();
BaseUnits DialogBaseUnits();
// Geometry of a running dialog's window (its client area) and of its screen's work area, in
// pixels.
Rect WindowGeometry(const Dialog& dialog);
Rect ScreenGeometry();
// The running dialog's window with the frame the window manager put around it.
Rect FrameGeometry(const Dialog& dialog);
// The running dialog's window is shown and placed with the frame that it really got.
bool WindowPlaced(const Dialog& dialog);

struct WindowRole {
  bool normal;                 // a normal top-level window, which taskbars list
  bool transient;              // a window that belongs to another one
  const Dialog* transientFor;  // the running dialog it belongs to, if it is one
};
// The role of a running dialog's window as the window manager reads it: on X11 from the window's
// properties (_NET_WM_WINDOW_TYPE, WM_TRANSIENT_FOR), elsewhere from the toolkit.
WindowRole WindowRoleOf(const Dialog& dialog);

struct KeyboardFocus {
  const Dialog* dialog;  // the running dialog whose window has the keyboard; null when none has
  bool messageBox;       // a message box's window has it
  int control;           // the dialog's focused control: 0 none, -1 one without an identifier
};
// Where keys go now: on X11 the window that the X server sends them to, elsewhere the toolkit's
// active window; within it, the control that the toolkit gives them.
KeyboardFocus CurrentKeyboardFocus();
// The push button of the dialog in front that is drawn as the default one; 0 when none is.
int DefaultButton();

struct Image {
  int width;
  int height;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row by row
};
// The control of the dialog in front as it is drawn now.
Image ControlImage(int id);

struct FontInfo {
  std::string family;
  int pixelSize;
};
FontInfo FrontDialogFont();
// The font of the text of the innermost open box.
std::optional<FontInfo> MessageBoxFont();

struct BoxGeometry {
  Rect window;  // its client area, in pixels
  Rect frame;   // with the frame the window manager put around it
  bool placed;  // shown, and where it was put with the frame it really got
};
// The innermost open box's window; nothing when none is open.
std::optional<BoxGeometry> MessageBoxGeometry();
// The pixels a caption's text takes in the bold title font that window managers draw captions in.
int CaptionTextWidth(std::string_view caption);

// Sizes in pixels of the images in the window icon of the dialog in front.
std::vector<int> WindowIconSizes();
// The pixmap size of an icon control of the dialog in front (0 when it shows none).
int IconControlSize();

// --- The system menu of the dialog in front ---

// Right click on the dialog's background.
void RightClickBackground();
bool SystemMenuOpen();
// The entries of the open menu as the toolkit shows them; empty when it is closed.
std::vector<SystemMenu::Item> SystemMenuEntries();
// Opens the menu if needed and chooses the entry, as a click on it would; false when none has id.
bool ChooseSystemMenuItem(int id);

// Grabs the part of the screen that the running dialogs take, frames included and with a margin,
// into a PNG file once the dialog in front is shown and placed.
bool SaveScreenshot(const std::string& path);

}  // namespace qv::ui::testing
