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

}  // namespace qv::ui
