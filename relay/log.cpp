#include "relay/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qv::relay {

void Log(const std::string& event) {
  // systemd sets JOURNAL_STREAM when standard error goes to the journal.
  static const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
  std::string line;
  if (!journal) {
    const std::time_t now = std::time(nullptr);
    char stamp[32] = "";
    if (const std::tm* utc = std::gmtime(&now)) {
      std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", utc);
    }
    line = stamp;
  }
  // One event, one line, whatever line breaks a message carries.
  for (const char c : event) line += c == '\n' || c == '\r' ? ' ' : c;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace qv::relay
