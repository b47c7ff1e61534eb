// Message boxes (Win32 backend): the window system's own box, modal to its owner's window.
#include "platform/ui/ids.h"
#include "platform/ui/message_box_window.h"
#include "platform/ui/win32/dialog_window_impl.h"

namespace qv::ui {

struct MessageBoxWindow::Impl {};

// MessageBoxA runs the box's own modal loop, with the owner disabled: the box has been answered
// by the time it returns, and the framework's loop that follows ends at once.
MessageBoxWindow::MessageBoxWindow(DialogWindow* owner, std::string_view caption,
                                   std::string_view text, MessageBoxIcon icon) {
  const UINT type = MB_OK | (icon == MessageBoxIcon::Exclamation ? MB_ICONEXCLAMATION : 0u);
  MessageBoxA(owner != nullptr ? owner->GetImpl().hwnd : nullptr, std::string(text).c_str(),
              std::string(caption).c_str(), type);
}

MessageBoxWindow::~MessageBoxWindow() = default;

bool MessageBoxWindow::IsOpen() const { return false; }

// There is nothing left to press once the constructor has returned.
void MessageBoxWindow::PressOk() {}

}  // namespace qv::ui
