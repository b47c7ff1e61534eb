// Identifiers of the program's resources and controls, shared by the templates and the code. The
// framework's own (IDOK, IDCANCEL, its warnings' strings) are in platform/ui/ids.h.
#pragma once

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
