// The help's HTML page: where it lies for a help file, and the address of a help context in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::ui {

// The page for the help file "<dir>/<name>.HLP": "<dir>/<name>.html" beside the program, else the
// installed documentation's "<dir>/../share/doc/<name in lower case>/<name>.html". Empty when
// neither exists.
std::string HelpPagePath(std::string_view helpFile);

// Where the page is looked for first, to be named when it is found nowhere.
std::string HelpPageBeside(std::string_view helpFile);

// The page's address at the section of a help context: "file:///…/Quorvellin.html#context-0x20066".
std::string HelpPageUrl(std::string_view page, std::uint32_t context);

// The small page beside the help page that leads to the section of a help context, for viewers
// that drop an address's section (xdg-open does for files):
// "<dir>/Quorvellin-context-0x20066.html".
std::string HelpContextPagePath(std::string_view page, std::uint32_t context);

// The address to show a help context at: its small page where that is installed, otherwise the
// page's address at the section.
std::string HelpContextUrl(std::string_view page, std::uint32_t context);

}  // namespace qv::ui
