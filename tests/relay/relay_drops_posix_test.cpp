// The relay against a sender faster than its line: what the system drops for want of room in the
// receive buffer is counted, so every datagram sent is written or counted as lost.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/relay/relay_test_support.h"
#include "tests/support/pty.h"
#include "tests/support/slow_line_flood.h"
#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

// Far more than the largest receive buffer the relay asks for holds, and the line's own buffers.
constexpr std::size_t kFloodCount = 60000;

TEST(RelaySlowLine, EveryDatagramSentIsWrittenOrCountedAsLost) {
  if (!SystemCountsDrops()) GTEST_SKIP() << "the system tells no socket its drops here";
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(
      {"--port", std::to_string(port), "--device", pty.DevicePath(), "--no-converter"});
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  const SlowLineFlood flood = FloodSlowLine(pty, port, kFloodCount);
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0);

  // received, written, not sent, dropped; and dropped by the system
  const std::vector<std::uint64_t> counters = LastCounters(relay.Log());
  const std::optional<std::uint64_t> systemDropped = LastSystemDrops(relay.Log());
  ASSERT_EQ(counters.size(), 4u) << relay.Log();
  ASSERT_TRUE(systemDropped) << relay.Log();
  EXPECT_TRUE(flood.inOrder);
  EXPECT_GT(*systemDropped, 0u) << "the flood overflowed no buffer: " << relay.Log();
  EXPECT_EQ(counters[1], flood.arrived) << relay.Log();
  EXPECT_EQ(flood.sent, counters[0] + *systemDropped) << relay.Log();
  EXPECT_EQ(flood.sent, counters[1] + counters[2] + counters[3] + *systemDropped) << relay.Log();
}

}  // namespace
}  // namespace qv::test
