#include "relay/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qv::relay {

std::string Escaped(std::string_view event) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(event.size());
  for (const char c : event) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          escaped += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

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
  line += Escaped(event);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace qv::relay
