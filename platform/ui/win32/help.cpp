// The help engine (Windows): WinHelp, owned by the dialog in front; where the help file is missing,
// the help's HTML page with the program registered for it, so F1 always shows something.
#include <filesystem>
#include <system_error>

// <shellapi.h> needs <windows.h> before it.
#include "platform/ui/win32/windows_api.h"
#include <shellapi.h>

#include "platform/ui/dialog.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/help.h"
#include "platform/ui/help_page.h"
#include "platform/ui/ids.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/win32/dialog_window_impl.h"

namespace qv::ui {
namespace {

// Opens a file or an address with the program registered for it; ShellExecute reports success
// with a value above 32.
bool Open(HWND owner, const std::string& target) {
  return reinterpret_cast<INT_PTR>(
             ::ShellExecuteA(owner, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

// The page at the context's section, or the page from its top where the system takes no address
// with a section (Wine); false when there is no page or nothing opened it.
bool OpenHelpPage(HWND owner, const std::string& helpFile, std::uint32_t context) {
  const std::string page = HelpPagePath(helpFile);
  return !page.empty() && (Open(owner, HelpPageUrl(page, context)) || Open(owner, page));
}

}  // namespace

void WinHelp(std::string_view helpFile, unsigned command, std::uint32_t data) {
  const HelpRequest request{std::string(helpFile), command, data};
  if (g_testHooks.help.Ask(false, request)) return;
  const Dialog* front = Dispatcher::FrontDialog();
  const DialogWindow* window = front != nullptr ? Dispatcher::WindowOf(*front) : nullptr;
  const HWND owner = window != nullptr ? window->GetImpl().hwnd : nullptr;
  std::error_code error;
  if (command == HELP_CONTEXT && !std::filesystem::is_regular_file(request.helpFile, error) &&
      OpenHelpPage(owner, request.helpFile, data)) {
    return;
  }
  WinHelpA(owner, request.helpFile.c_str(), command, data);
}

}  // namespace qv::ui
