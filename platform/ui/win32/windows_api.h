// <windows.h> for the Win32 backend, without the macros that share their names with the
// framework's own constants and functions (IDOK, WS_CHILD, MB_OK, MessageBox, LoadString, WinHelp,
// ...): the framework's qv::ui names stand for them here, with the same values. Included only by
// the backend's .cpp files.
//
// The backend calls the window system's ANSI functions (MessageBoxA, SetDlgItemTextA, ...): texts
// pass in the system's code page, as the system's own error texts come (FormatMessageA). The
// program's texts are ASCII; its templates carry theirs as Unicode in the program file.
#pragma once

#include <windows.h>

#undef IDOK
#undef IDCANCEL
#undef SC_CLOSE
#undef HELP_CONTEXT
#undef MB_OK
#undef MB_ICONEXCLAMATION
#undef WS_POPUP
#undef WS_CHILD
#undef WS_VISIBLE
#undef WS_DISABLED
#undef WS_CAPTION
#undef WS_BORDER
#undef WS_SYSMENU
#undef WS_GROUP
#undef WS_TABSTOP
#undef WS_EX_APPWINDOW
#undef DS_SETFONT
#undef DS_MODALFRAME
#undef BS_PUSHBUTTON
#undef BS_DEFPUSHBUTTON
#undef BS_AUTOCHECKBOX
#undef BS_TYPEMASK
#undef SS_LEFT
#undef SS_ICON
#undef SS_TYPEMASK
#undef SS_NOPREFIX
#undef ES_AUTOHSCROLL
#undef MessageBox
#undef LoadString
#undef LoadIcon
#undef WinHelp
