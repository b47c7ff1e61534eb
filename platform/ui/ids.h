// Identifiers the framework gives meaning to: system commands, the help command, message box types.
#pragma once

#include <cstdint>

#include "res/resource_ids.h"

namespace qv::ui {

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
