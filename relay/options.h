// The relay's command line and config file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/line.h"

namespace qv::relay {

struct Options {
  std::uint32_t port = 0;
  std::uint32_t com = 0;  // 0: not given
  std::string device;     // empty: not given
  bool broadcast = false;
  std::string converter;  // empty: the search the dialog program makes
  bool noConverter = false;
  std::optional<line::Settings> line;
  unsigned statsSeconds = 0;  // 0: counters only on request and at exit
  std::string logFile;        // the log's lines appended here too; empty: standard error only
};

// Reads the options; the relay runs when this gives nothing, otherwise it exits with the code
// given (after --help or --version 0, a bad option 64, a config file that cannot be read 66, a
// --log file that cannot be opened 73). The --log file is opened here, for every line after.
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

}  // namespace qv::relay
