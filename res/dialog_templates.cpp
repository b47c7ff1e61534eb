// Dialog templates 102 (the main dialog) and 100 (the About box).
#include <array>

#include "platform/ui/ids.h"
#include "res/dialogs.h"
#include "res/resource_ids.h"

namespace qv::res {
namespace {

using namespace ui;

constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
// WS_GROUP makes each label begin a new group, which ends the one before it for the arrow keys.
constexpr std::uint32_t kLabel = kChild | WS_GROUP | SS_LEFT;
// Without ES_AUTOHSCROLL an edit field takes no more text than fits its width.
constexpr std::uint32_t kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr std::uint32_t kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;

// The 0 after the text is the icon's place, which a button leaves empty; Edit and Label do the
// same.
constexpr ControlTemplate Button(int id, std::string_view text, int x, int y, int cx, int cy,
                                 std::uint32_t style) {
  return {ControlClass::Button, id, text, 0, x, y, cx, cy, style};
}

constexpr ControlTemplate Edit(int id, int x, int y, int cx, int cy) {
  return {ControlClass::Edit, id, "", 0, x, y, cx, cy, kEdit};
}

constexpr ControlTemplate Label(int id, std::string_view text, int x, int y, int cx, int cy,
                                std::uint32_t style = kLabel) {
  return {ControlClass::Static, id, text, 0, x, y, cx, cy, style};
}

// The order of the entries is the Tab order in a Windows dialog, so moving one changes how the
// keyboard walks through them. Labels with -1 are fixed captions, while the two "N/A" labels have
// identifiers so that their text can be replaced. The right edge is at 140 (7 + 133, 106 + 34, 105
// + 35, 102 + 38), which leaves a margin of 7 in the width of 147.
constexpr std::array kBridgeControls = {
    Button(IDOK, "quit", 7, 140, 133, 10, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON),
    Label(-1, "Enter listening port number:", 7, 44, 91, 8),
    Edit(IDC_LISTEN_PORT, 106, 43, 34, 12),
    Label(-1, "Enter COM port number :", 7, 61, 83, 8),
    Edit(IDC_COM_PORT, 105, 59, 35, 12),
    Button(IDC_START_LOOP, "Start Loop", 61, 125, 38, 14, kButton),
    Button(IDC_COM_SETTINGS, "COM settings", 7, 125, 49, 14, kButton | WS_DISABLED),
    Label(-1, "Recieved :", 23, 100, 39, 8),
    Label(IDC_RECEIVED, "N/A", 64, 100, 67, 8),
    Button(IDC_END_LOOP, "End Loop", 102, 125, 38, 14, kButton),
    Label(-1, "TRASMIT UDP MSG. VIA COM PORT.", 13, 7, 121, 8),
    Label(-1, "by the Quorvellin team", 35, 16, 82, 8),
    Button(IDC_BROADCAST, "Enable Recieving boradcast.", 7, 81, 110, 10,
           kChild | WS_TABSTOP | BS_AUTOCHECKBOX),
    Label(-1, "DLL converter :", 23, 113, 47, 8),
    Label(IDC_CONVERTER, "N/A", 70, 113, 63, 8),
    Label(-1, "Version 1.02", 50, 26, 38, 8),
};

// The icon is written out in full because Label has no parameter for the icon's identifier.
// SS_NOPREFIX shows an ampersand as it is instead of underlining the next letter. The OK button
// ends at 178 + 50 = 228, 7 short of the width of 235.
constexpr std::array kAboutControls = {
    ControlTemplate{ControlClass::Static, -1, "", IDI_APP, 11, 17, 20, 20, kChild | SS_ICON},
    Label(-1, "Quorvellin Version 1.0", 40, 10, 119, 8, kLabel | SS_NOPREFIX),
    Label(-1, "\u00A9 2026 the Quorvellin developers", 40, 25, 119, 8),
    Button(IDOK, "OK", 178, 7, 50, 14, kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON),
};

// Positions and sizes are in dialog units, which Windows derives from the font, so another font or
// point size rescales the whole dialog.
constexpr std::array kTemplates = {
    DialogTemplate{IDD_BRIDGE_DIALOG, "Quorvellin", "MS Sans Serif", 8,
                   WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                   WS_EX_APPWINDOW, 0, 0, 147, 158, kBridgeControls, true},
    DialogTemplate{IDD_ABOUT, "About Quorvellin", "MS Sans Serif", 8,
                   WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 235,
                   55, kAboutControls},
};

}  // namespace

// The span points into a constant with static storage, so callers may keep it for the whole run.
std::span<const ui::DialogTemplate> DialogTemplates() { return kTemplates; }

}  // namespace qv::res
