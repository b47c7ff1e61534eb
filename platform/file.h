// Files a program reads whole at start, as the relay its configuration.
#pragma once

#include <string>

namespace qv::file {

// Why the file at path can't be read as a regular file: the system's words when it does not open
// ("No such file or directory", "Permission denied"), or what it is instead ("is a FIFO", "is a
// directory"). Empty when it is a regular file that opens for reading. Never waits: a FIFO
// without a writer is refused at once.
std::string WhyNotReadable(const std::string& path);

}  // namespace qv::file
