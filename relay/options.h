// The relay's command line and config file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  // After each datagram, how long the relay looks for the next without sleeping; 0: not at all.
  std::uint32_t spinMicroseconds = 0;
  // Network input, as written (relay/network_input.h reads it): where to listen (empty: every
  // IPv4 address), the multicast groups to join and their source, the senders taken.
  std::string listen;
  std::vector<std::string> groups;
  std::string source;
  std::vector<std::string> allow;
  // The return path (relay/return_path.h): on with reply or sendTo.
  bool reply = false;
  std::string sendTo;           // "HOST:PORT"; empty: none
  std::optional<double> gapMs;  // none: the default gap
  std::string delimiter;        // the bytes, escapes resolved; empty: none
  std::uint32_t maxSize = 1472;

  // Operating it as a service.
  std::string configFile;    // the --config file, read again on a reload; empty: none
  std::string name;          // the relay's name in its metrics; empty: its UDP port
  std::string traceFile;     // empty: none ("-": standard error)
  unsigned traceMaxKiB = 0;  // 0: no cap
  std::string metricsFile;   // empty: none
  std::string logFile;       // the log's lines appended here too; empty: standard error only
};

// Whether the line's bytes go back.
inline bool CarriesBack(const Options& options) { return options.reply || !options.sendTo.empty(); }

// Reads the options; the relay runs when this gives nothing, otherwise it exits with the code
// given (after --help or --version 0, a bad option 64, a config file that cannot be read 66, a
// --log file that cannot be opened 73). The --log file is opened here, for every line after.
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

}  // namespace qv::relay
