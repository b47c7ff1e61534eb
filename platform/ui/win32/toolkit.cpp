// The toolkit (Win32 backend): the thread's message queue, for the framework's loops.
#include "platform/ui/toolkit.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/ids.h"
#include "platform/ui/toolkit_backend.h"
#include "platform/ui/win32/dialog_window_impl.h"

namespace qv::ui {

// The window system needs nothing set up for dialogs of the standard controls.
struct Toolkit::Impl {};

Toolkit::Toolkit(int&, char**) : m_impl(std::make_unique<Impl>()) {}

Toolkit::~Toolkit() = default;

namespace toolkit {
namespace {

bool NoModifierHeld() {
  return GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
}

// Keys for one of the framework's dialogs go through the dialog manager (Tab, Enter, Escape,
// mnemonics), except F1, which becomes the framework's help command; while the dialog's keyboard
// is blocked they reach its controls as they come, untranslated.
void Handle(MSG& message) {
  const HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  DialogWindow::Impl* dialog = FindDialogWindow(root);
  if (dialog != nullptr && message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) {
    if (dialog->keyboardBlocked) {
      DispatchMessageA(&message);
      return;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_F1) {
      if (NoModifierHeld()) Dispatcher::Post(dialog->dialog, CommandKind::Command, ID_HELP);
      return;
    }
    if (IsDialogMessageA(root, &message)) return;
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

}  // namespace

void ProcessPendingEvents() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) Handle(message);
}

// The forwarding loop's pump, every pass: one message of the dialog or its controls, dispatched
// as it is.
void PumpOneMessage(DialogWindow* window) {
  MSG message;
  if (window != nullptr && PeekMessageA(&message, window->GetImpl().hwnd, 0, 0, PM_REMOVE)) {
    DispatchMessageA(&message);
  }
}

void WaitForEvents() {
  MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace toolkit
}  // namespace qv::ui
