// The executable's path, and the names the framework derives from it.
#pragma once

#include <string>
#include <string_view>

namespace qv::ui {

// The absolute path of the running executable; empty when it cannot be read.
std::string ExecutablePath();

// The characters that separate a path's folders on this platform.
extern const std::string_view kPathSeparators;

// The file name without directory and extension: "/opt/q/Quorvellin.EXE" gives "Quorvellin".
std::string TitleFromPath(std::string_view path);

// The path with the file name's extension replaced by ".HLP", or ".HLP" appended without one.
std::string HelpFilePathFromPath(std::string_view path);

}  // namespace qv::ui
