// The help engine (Windows): WinHelp, owned by the dialog in front.
#include "platform/ui/dialog.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/help.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/win32/dialog_window_impl.h"

namespace qv::ui {

void WinHelp(std::string_view helpFile, unsigned command, std::uint32_t data) {
  const HelpRequest request{std::string(helpFile), command, data};
  if (Hooks().helpObserver && Hooks().helpObserver(request)) return;
  const Dialog* front = Dispatcher::FrontDialog();
  const DialogWindow* window = front != nullptr ? Dispatcher::WindowOf(*front) : nullptr;
  WinHelpA(window != nullptr ? window->GetImpl().hwnd : nullptr, request.helpFile.c_str(), command,
           data);
}

}  // namespace qv::ui
