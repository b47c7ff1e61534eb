#include "platform/ui/help.h"

#include <filesystem>
#include <system_error>

#include "platform/ui/dialog.h"
#include "platform/ui/ids.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/toolkit_backend.h"

namespace qv::ui {

void WinHelp(std::string_view helpFile, unsigned command, std::uint32_t data) {
  const HelpRequest request{std::string(helpFile), command, data};
  if (Hooks().helpObserver && Hooks().helpObserver(request)) return;
  if (command != HELP_CONTEXT) return;
  std::error_code error;
  if (std::filesystem::is_regular_file(request.helpFile, error) &&
      toolkit::OpenWithDesktop(request.helpFile)) {
    return;
  }
  MessageBox("Cannot find the help file:\n" + request.helpFile);
}

}  // namespace qv::ui
