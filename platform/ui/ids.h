// Identifiers the framework gives meaning to: commands, the strings of its warnings, system
// commands, the help command, message box types.
#pragma once

#include <cstdint>

namespace qv::ui {

// The OK and cancel commands; a template gives them to its buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Warning shown when an unsigned-integer field does not parse (0xF117).
inline constexpr int IDP_PARSE_UINT = 61719;
// Warning shown when a number is outside its field's range (0xF112); %1 and %2 are the bounds.
inline constexpr int IDP_PARSE_UINT_RANGE = 61714;

// System command of the window's Close entry and close box; the framework turns it into IDCANCEL.
inline constexpr int SC_CLOSE = 0xF060;

// The framework's help command, sent for F1; the application's command map takes it.
inline constexpr int ID_HELP = 0xE146;

// Help contexts of dialogs are this plus the template number.
inline constexpr std::uint32_t HID_BASE_RESOURCE = 0x20000;

// Help engine command: show the topic of a context number.
inline constexpr unsigned HELP_CONTEXT = 0x0001;

// Message box types.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;

}  // namespace qv::ui
