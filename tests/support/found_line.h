// A pseudo-terminal as the program's line, and the settings the test found it with, read from the
// test's own descriptor on the device side (POSIX).
#pragma once

#include <termios.h>

#include "tests/support/pty.h"

namespace qv::test {

class FoundLine {
 public:
  FoundLine();
  ~FoundLine();
  FoundLine(const FoundLine&) = delete;
  FoundLine& operator=(const FoundLine&) = delete;

  termios Settings() const;
  // Whether the line has the settings it was found with.
  bool AsFound() const;
  // Whether the line refuses other opens (TIOCEXCL); root may open it anyway, and asks.
  bool Exclusive() const;

  Pty pty;

 private:
  int m_fd;
  termios m_found;
};

}  // namespace qv::test
