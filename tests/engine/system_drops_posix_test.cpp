// What the system drops for want of room in the receive buffer is counted: by the receiver, once
// each, whether the datagrams after the drops tell of them or the system is asked; and by the loop,
// on the status line and to its host, so that every datagram sent is written or counted as lost.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/data_block.h"
#include "engine/forwarding_loop.h"
#include "engine/udp_receiver.h"
#include "tests/engine/forwarding_loop_fixture.h"
#include "tests/support/slow_line_flood.h"
#include "tests/support/udp_sender.h"

namespace {

using namespace qv::test::loop;

// More than the largest receive buffer the receiver asks for holds.
constexpr std::uint32_t kFloodCount = 60000;
constexpr std::size_t kDatagramSize = qv::test::kFloodDatagramSize;

struct DropCase {
  const char* name;
  std::uint32_t sentAfterRoom;  // datagrams sent once some room was made, after the drops
  bool askNow;
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class ReceiverDrops : public ::testing::TestWithParam<DropCase> {};

// Takes every datagram waiting; how many there were.
std::uint32_t ReceiveAll(CUdpReceiver& receiver, CDataBlock& block) {
  std::uint32_t count = 0;
  while (receiver.ReceiveBlock(block, 0) > 0) ++count;
  return count;
}

TEST_P(ReceiverDrops, EachCountedOnce) {
  CUdpReceiver receiver;
  const std::uint16_t port = qv::test::FreeUdpPort();
  ASSERT_EQ(receiver.Open(port, 0), CUdpReceiver::kOpened);
  CDataBlock block(65536);
  block.Allocate(65536, 0);
  qv::test::UdpSender sender;
  const Bytes datagram(kDatagramSize, 'd');
  for (std::uint32_t i = 0; i < kFloodCount; ++i) sender.Send(port, datagram);
  std::uint32_t received = 0;
  if (GetParam().sentAfterRoom != 0) {
    received += ReceiveAll(receiver, block);
    for (std::uint32_t i = 0; i < GetParam().sentAfterRoom; ++i) sender.Send(port, datagram);
  }
  received += ReceiveAll(receiver, block);
  const std::uint32_t dropped = receiver.TakeSystemDrops(GetParam().askNow);
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(received + dropped, kFloodCount + GetParam().sentAfterRoom);
  EXPECT_EQ(receiver.TakeSystemDrops(true), 0u) << "counted twice";
}

INSTANTIATE_TEST_SUITE_P(Told, ReceiverDrops,
                         ::testing::Values(DropCase{"ByTheSystemAsked", 0, true},
                                           DropCase{"ByTheDatagramsAfterThem", 1, false},
                                           DropCase{"ByBothOnce", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Datagrams taken after the system was asked tell of fewer drops than it gave: nothing is taken
// back, nothing counted twice.
TEST(ReceiverDrops, OlderCountsAfterAnAskChangeNothing) {
  CUdpReceiver receiver;
  const std::uint16_t port = qv::test::FreeUdpPort();
  ASSERT_EQ(receiver.Open(port, 0), CUdpReceiver::kOpened);
  qv::test::UdpSender sender;
  const Bytes datagram(kDatagramSize, 'd');
  CDataBlock block(65536);
  block.Allocate(65536, 0);
  for (std::uint32_t i = 0; i < kFloodCount; ++i) sender.Send(port, datagram);
  std::uint32_t received = ReceiveAll(receiver, block);
  // The next flood fills the buffer again, each datagram telling the count so far, and the rest
  // of it is dropped.
  for (std::uint32_t i = 0; i < kFloodCount; ++i) sender.Send(port, datagram);
  const std::uint32_t asked = receiver.TakeSystemDrops(true);
  received += ReceiveAll(receiver, block);
  EXPECT_EQ(receiver.TakeSystemDrops(false), 0u);
  EXPECT_EQ(received + asked, 2 * kFloodCount);
}

// A reopened receiver counts its new socket's drops from 0, fewer than the last one's or more.
TEST(ReceiverDrops, ReopenedCountsAfresh) {
  CUdpReceiver receiver;
  const std::uint16_t port = qv::test::FreeUdpPort();
  qv::test::UdpSender sender;
  const Bytes datagram(kDatagramSize, 'd');
  CDataBlock block(65536);
  block.Allocate(65536, 0);
  for (const std::uint32_t count : {kFloodCount, kFloodCount / 2, kFloodCount}) {
    ASSERT_EQ(receiver.Open(port, 0), CUdpReceiver::kOpened);
    for (std::uint32_t i = 0; i < count; ++i) sender.Send(port, datagram);
    const std::uint32_t received = ReceiveAll(receiver, block);
    EXPECT_EQ(received + receiver.TakeSystemDrops(true), count);
    receiver.Close();
  }
}

// A sender faster than the line: the loop tells its host of every datagram the system dropped,
// shows them lost while it runs and after it, and writes the rest. The drops are told either by
// the datagrams that came after them or, when none came, once the loop finds the buffer empty.
struct LoopDropCase {
  const char* name;
  bool lastThrough;  // datagrams are sent until one of them came through
};
void PrintTo(const LoopDropCase& c, std::ostream* os) { *os << c.name; }

class LoopSystemDrops : public ForwardingLoop,
                        public ::testing::WithParamInterface<LoopDropCase> {};

TEST_P(LoopSystemDrops, LostAndTold) {
  struct DropHost : ScriptedHost {
    std::uint64_t received = 0;
    std::uint64_t written = 0;
    std::uint64_t systemDropped = 0;
    void Received(std::uint32_t bytes) override {
      ++received;
      ScriptedHost::Received(bytes);
    }
    void Passed(const qv::PassResult& result) override {
      written += result.kind == qv::PassResult::Kind::Written ? 1 : 0;
      ScriptedHost::Passed(result);
    }
    void SystemDropped(std::uint32_t count) override {
      systemDropped += count;
      ScriptedHost::SystemDropped(count);
    }
  } dropHost;
  dropHost.comPort = host.comPort;
  dropHost.listenPort = host.listenPort;
  std::atomic<bool> done = false;
  qv::test::SlowLineFlood flood;
  std::jthread flooding;
  std::string whileRunning;
  dropHost.onPump = Sequence({
      [&](ScriptedHost&) {
        flooding = std::jthread([&] {
          if (GetParam().lastThrough) {
            flood = qv::test::FloodSlowLine(pty, port, kFloodCount);
          } else {
            qv::test::FloodWhileReadingSlowly(pty, port, kFloodCount);
            flood.sent = kFloodCount;
          }
          done = true;
        });
        return true;
      },
      [&](ScriptedHost&) {
        return done && dropHost.received + dropHost.systemDropped == flood.sent;
      },
      // One pass later the loop has found the buffer empty and asked.
      [&](ScriptedHost& h) {
        whileRunning = h.status;
        return true;
      },
      End(),
  });
  dropHost.Run();
  flooding = {};
  EXPECT_FALSE(dropHost.watchdogFired);
  if (!GetParam().lastThrough) flood.arrived = pty.Drain().size() / qv::test::kFloodDatagramSize;
  EXPECT_TRUE(flood.inOrder);
  const std::uint64_t lost = flood.sent - flood.arrived;
  EXPECT_GT(dropHost.systemDropped, 0u);
  EXPECT_EQ(dropHost.written, flood.arrived);
  EXPECT_EQ(dropHost.systemDropped, lost);
  std::string expected;
  qv::FormatReceived(static_cast<double>(dropHost.received * qv::test::kFloodDatagramSize) / 1024,
                     lost, expected);
  EXPECT_EQ(whileRunning, expected);
  EXPECT_EQ(dropHost.status, "Not Active., " + std::to_string(lost) + " lost");
}

INSTANTIATE_TEST_SUITE_P(Drops, LoopSystemDrops,
                         ::testing::Values(LoopDropCase{"ToldByALaterDatagram", true},
                                           LoopDropCase{"ToldOnceTheBufferIsEmpty", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
