// The help engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::ui {

struct HelpRequest {
  std::string helpFile;
  unsigned command;
  std::uint32_t data;
};

// HELP_CONTEXT: shows the help's HTML page (help_page.h) at the section of the context, with the
// desktop's viewer (xdg-open) on Linux; on Windows the help file with WinHelp where it exists,
// otherwise the page with the program registered for it. Where neither can be shown, a box names
// what is missing. Other commands go to WinHelp on Windows and do nothing elsewhere.
void WinHelp(std::string_view helpFile, unsigned command, std::uint32_t data);

}  // namespace qv::ui
