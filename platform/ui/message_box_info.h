// What a message box shows: its caption, its text and its icon.
#pragma once

#include <string>

namespace qv::ui {

enum class MessageBoxIcon { None, Exclamation };

struct MessageBoxInfo {
  std::string caption;
  std::string text;
  MessageBoxIcon icon;
};

}  // namespace qv::ui
