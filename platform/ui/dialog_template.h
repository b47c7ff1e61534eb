// Dialog templates: how a program describes its dialogs to the framework, with the window and
// control styles of the window system.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv::ui {

// Window and control styles, with the values the window system gives them.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;
inline constexpr std::uint32_t DS_SETFONT = 0x0040;
inline constexpr std::uint32_t DS_MODALFRAME = 0x0080;
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr std::uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr std::uint32_t BS_TYPEMASK = 0xF;
inline constexpr std::uint32_t SS_LEFT = 0x0;
inline constexpr std::uint32_t SS_ICON = 0x3;
inline constexpr std::uint32_t SS_TYPEMASK = 0x1F;
inline constexpr std::uint32_t SS_NOPREFIX = 0x80;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x80;

// The window class of a control; its style picks the kind within the class.
enum class ControlClass { Button, Edit, Static };

// One control of a template. Positions and sizes are in dialog units.
struct ControlTemplate {
  ControlClass controlClass;
  int id;                 // -1: none
  std::string_view text;  // UTF-8; an icon control names its icon by iconId instead
  int iconId;
  int x, y, cx, cy;
  std::uint32_t style;
};

struct DialogTemplate {
  int id;
  std::string_view caption;
  std::string_view fontFace;
  int fontPointSize;
  std::uint32_t style;
  std::uint32_t exStyle;
  int x, y, cx, cy;                           // the client area, in dialog units
  std::span<const ControlTemplate> controls;  // template order: creation and tab order
  // The window system's extended template format (DIALOGEX), which also carries the font's
  // weight, italic flag and character set (DEFAULT_CHARSET here); otherwise the classic one.
  bool extended = false;
};

}  // namespace qv::ui
