// A write the relay cannot finish: the line stops taking bytes, and datagrams larger than what
// it holds arrive until the counters show one received and not yet written.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/relay/relay_test_support.h"
#include "tests/support/pty.h"
#include "tests/support/udp_sender.h"

namespace qv::test {

// True once the relay is stuck in a write to the line; the line stays paused.
inline bool StallAWrite(RelayUnderTest& relay, Pty& line, std::uint16_t port) {
  line.Pause();
  UdpSender sender;
  const std::vector<std::uint8_t> big(60000, 'x');
  for (int i = 0; i < 4; ++i) sender.Send(port, big);
  for (int ask = 0; ask < 200; ++ask) {
    relay.Signal(SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::uint64_t> counters = LastCounters(relay.Log());
    if (counters.size() == 4 && counters[0] > counters[1] + counters[2] + counters[3]) return true;
  }
  return false;
}

}  // namespace qv::test
