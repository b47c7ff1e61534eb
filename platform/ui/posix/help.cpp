/*
 * Turns a help request into the address of a context in an HTML page and hands it to the desktop's
 * viewer, with a message box when the page or the viewer fails.
 */
#include "platform/ui/help.h"

#include "platform/ui/dialog.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/help_page.h"
#include "platform/ui/ids.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/toolkit_backend.h"

namespace qv::ui {

void WinHelp(std::string_view helpFile, unsigned command, std::uint32_t data) {
  const HelpRequest request{std::string(helpFile), command, data};
  // A test hook that answers true takes the request whole, whatever its command.
  if (g_testHooks.help.Ask(false, request)) return;
  if (command != HELP_CONTEXT) return;
  const std::string page = HelpPagePath(request.helpFile);
  if (page.empty()) {
    MessageBox("Cannot find the help file:\n" + HelpPageBeside(request.helpFile));
    return;
  }
  const std::string cannotOpen =
      "Cannot open the help with the desktop's viewer (xdg-open):\n" + page;
  // A viewer that fails tells only once it has ended: its box comes from the framework's loop.
  const auto viewerFailed = [cannotOpen] {
    // The text is copied again, since this action can run after WinHelp has returned.
    Dispatcher::PostAction([cannotOpen] { MessageBox(cannotOpen); });
  };
  if (!toolkit::OpenWithDesktop(HelpContextUrl(page, data), viewerFailed)) MessageBox(cannotOpen);
}

}  // namespace qv::ui
