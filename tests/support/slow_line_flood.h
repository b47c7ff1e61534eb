// A sender far faster than a 9600-baud line, against a relay (either program) whose line's far end
// reads at that pace: numbered datagrams sent as fast as the system takes them overflow the
// relay's receive buffer, so the system drops some of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/support/pty.h"

namespace qv::test {

struct SlowLineFlood {
  std::uint64_t sent = 0;     // datagrams sent
  std::uint64_t arrived = 0;  // whole datagrams that came out of the line
  bool inOrder = true;        // whole, each once, in the order they were sent
};

inline constexpr std::size_t kFloodDatagramSize = 100;

// Sends the port count numbered datagrams of kFloodDatagramSize bytes, as fast as the system takes
// them, while the far end of the line reads slowly; then the far end reads at full speed again.
void FloodWhileReadingSlowly(Pty& pty, std::uint16_t port, std::size_t count);
// The flood, then one more datagram a second until the last one sent has come out of the line (at
// most for a minute): everything sent before it was then taken by the relay or dropped, and
// nothing more comes. The relay must write each datagram as it came.
SlowLineFlood FloodSlowLine(Pty& pty, std::uint16_t port, std::size_t count);

// Whether the system tells a socket how many datagrams it dropped on it: Linux does, qemu's user
// mode does not pass it on.
bool SystemCountsDrops();

}  // namespace qv::test
