// The widest texts the status line shows once datagrams were lost, as the loop formats them: each
// must fit the status control in the dialog's font, in every backend.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "shell/loop_words.h"

namespace qv::test {

struct StatusFitCase {
  const char* name;
  double receivedKB;
  std::uint32_t lost;
  bool ended;  // the loop has ended: its last text
};

inline void PrintTo(const StatusFitCase& c, std::ostream* os) { *os << c.name; }

inline std::string StatusText(const StatusFitCase& c) {
  std::string status;
  if (c.ended) {
    FormatEnded(c.lost, status);
  } else {
    FormatReceived(c.receivedKB, c.lost, status);
  }
  return status;
}

// Some 100 MB and a thousand datagrams lost in one loop; the widest count of bytes; the end.
inline constexpr StatusFitCase kStatusFitCases[] = {
    {"KilobytesAndLosses", 99999.5, 999, false},
    {"BytesAndLosses", 10.0, 999, false},
    {"EndedWithLosses", 0.0, 999, true},
};

}  // namespace qv::test
