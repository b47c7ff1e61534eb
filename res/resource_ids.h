// Identifiers of the program's resources and controls, shared by the templates and the code.
#pragma once

// Command identifiers the framework gives meaning to; the templates use them for their buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr int IDD_ABOUT = 100;
inline constexpr int IDS_ABOUT_MENU = 101;
inline constexpr int IDD_BRIDGE_DIALOG = 102;
inline constexpr int IDI_APP = 128;

inline constexpr int IDC_LISTEN_PORT = 1000;
inline constexpr int IDC_COM_PORT = 1001;
inline constexpr int IDC_START_LOOP = 1002;
inline constexpr int IDC_COM_SETTINGS = 1003;
inline constexpr int IDC_RECEIVED = 1004;
inline constexpr int IDC_END_LOOP = 1005;
inline constexpr int IDC_BROADCAST = 1006;
inline constexpr int IDC_CONVERTER = 1007;

// System-menu command of the About entry.
inline constexpr int IDM_ABOUT = 0x0010;

// Warning shown when an unsigned-integer field does not parse (0xF117).
inline constexpr int IDP_PARSE_UINT = 61719;
// Warning shown when a number is outside its field's range (0xF112); %1 and %2 are the bounds.
inline constexpr int IDP_PARSE_UINT_RANGE = 61714;
