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

// HELP_CONTEXT: shows the help file with the desktop's viewer (xdg-open), or, when the file is
// missing or cannot be opened, a box that names it. Help files have no topics here, so the
// context number selects nothing. Other commands do nothing.
void WinHelp(std::string_view helpFile, unsigned command, std::uint32_t data);

}  // namespace qv::ui
