// What a DialogWindow holds in the Win32 backend.
#pragma once

#include <optional>

#include "platform/ui/win32/windows_api.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/win32/paced_texts.h"

namespace qv::ui {

struct DialogWindow::Impl {
  Dialog& dialog;
  HWND owner;
  HWND hwnd = nullptr;      // set when the dialog manager hands it to WM_INITDIALOG
  HICON bigIcon = nullptr;  // a shared icon of the program file, never destroyed
  bool keyboardBlocked = false;
  std::optional<PacedTexts> pacedTexts = std::nullopt;  // once the window exists
};

// The framework's dialog window behind a window handle; null for any other window.
DialogWindow::Impl* FindDialogWindow(HWND hwnd);

}  // namespace qv::ui
