/*
 * Pushes numbered datagrams of a fixed size at a port while the line's far end reads slowly, then
 * works out from the bytes that came through which of them survived. The number goes in as ten
 * leading digits and is read back the same way, so the stream splits every 100 bytes with no other
 * framing. Losses are expected and show as gaps, while a cut, mixed, repeated or swapped datagram
 * clears inOrder. A separate probe asks the system whether it reports drops at all.
 */
#include "tests/support/slow_line_flood.h"

#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

constexpr std::size_t kDatagramSize = kFloodDatagramSize;
constexpr int kDigits = 10;

// The number in decimal, then filler: nothing a terminal's output processing would change.
std::vector<std::uint8_t> Numbered(std::uint64_t number) {
  std::vector<std::uint8_t> datagram(kDatagramSize, 'q');
  // Room for any 64-bit number, so the compiler can see nothing is cut; the flood's numbers fit in
  // kDigits.
  char digits[24];
  // Zero padding keeps the width fixed: 42 becomes 0000000042, and the copy leaves the terminating
  // null behind.
  std::snprintf(digits, sizeof digits, "%0*llu", kDigits, static_cast<unsigned long long>(number));
  std::copy(digits, digits + kDigits, datagram.begin());
  return datagram;
}

// The number a datagram carries; -1 when it is not one of ours.
long long NumberOf(const std::uint8_t* datagram) {
  long long number = 0;
  for (int i = 0; i < kDigits; ++i) {
    if (datagram[i] < '0' || datagram[i] > '9') return -1;
    number = number * 10 + (datagram[i] - '0');
  }
  for (std::size_t i = kDigits; i < kDatagramSize; ++i) {
    if (datagram[i] != 'q') return -1;
  }
  return number;
}

}  // namespace

void FloodWhileReadingSlowly(Pty& pty, std::uint16_t port, std::size_t count) {
  UdpSender sender;
  pty.ReadSlowly();
  for (std::size_t number = 0; number < count; ++number) sender.Send(port, Numbered(number));
  pty.Resume();
}

SlowLineFlood FloodSlowLine(Pty& pty, std::uint16_t port, std::size_t count) {
  SlowLineFlood flood;
  FloodWhileReadingSlowly(pty, port, count);
  flood.sent = count;
  UdpSender sender;
  std::vector<std::uint8_t> line;
  // Looks only at the last 100 bytes; a tail cut inside a datagram gives -1, and reading goes on.
  const auto lastArrived = [&] {
    return line.size() >= kDatagramSize && NumberOf(line.data() + line.size() - kDatagramSize) ==
                                               static_cast<long long>(flood.sent - 1);
  };
  for (int tenth = 0; tenth < 600 && !lastArrived(); ++tenth) {
    // The last datagram may itself have been dropped, so every tenth round sends a newer one, and
    // lastArrived then waits for that number.
    if (tenth % 10 == 0) sender.Send(port, Numbered(flood.sent++));
    const std::vector<std::uint8_t> more = pty.Read(1 << 20, std::chrono::milliseconds(100));
    line.insert(line.end(), more.begin(), more.end());
  }
  const std::vector<std::uint8_t> rest = pty.Drain();
  line.insert(line.end(), rest.begin(), rest.end());
  flood.inOrder = line.size() % kDatagramSize == 0;
  flood.arrived = line.size() / kDatagramSize;
  long long previous = -1;
  for (std::size_t at = 0; flood.inOrder && at < line.size(); at += kDatagramSize) {
    const long long number = NumberOf(line.data() + at);
    // Gaps pass, repeats and swaps do not: 3, 5, 9 holds, 3, 5, 5 fails. A block that is not ours
    // gives -1, which is never above previous.
    flood.inOrder = number > previous;
    previous = number;
  }
  return flood;
}

bool SystemCountsDrops() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  std::uint32_t memory[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof memory;
  const bool counts = ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) == 0 &&
                      ::getsockopt(fd, SOL_SOCKET, SO_MEMINFO, memory, &length) == 0 &&
                      length == sizeof memory;
  ::close(fd);
  return counts;
}

}  // namespace qv::test
