/*
 * Checks CUdpReceiver against real loopback sockets: what opening, receiving into a CDataBlock,
 * closing and sizing buffers return, and what state they leave behind. The earlier tests share a
 * fixture with an open receiver, send datagrams to its port and poll until they arrive. The later
 * ones put a watch on the socket library, which counts start-ups and shut-downs and makes a chosen
 * call fail. That watch has to exist before the receiver it observes, because the library is
 * started when a receiver is constructed, and outlive it to count the shut-down.
 */
#include "engine/udp_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/udp_sender.h"

namespace {

using qv::net::testing::Call;
using qv::test::FreeUdpPort;
using qv::test::UdpSender;

// Polls until something other than "nothing waiting" comes back; loopback delivery is quick, but
// not synchronous with sendto returning on every kernel.
std::int32_t PollBlock(CUdpReceiver& receiver, CDataBlock& block, std::uint16_t size = 0) {
  // 2000 tries with 500 microseconds between them wait at least a second in all; after that a lost
  // datagram gives 0 and fails the caller's comparison instead of hanging the test.
  for (int attempt = 0; attempt < 2000; ++attempt) {
    // An error (-1) ends the polling as well as a length does. An empty datagram reads as 0, so it
    // is consumed here and passed over unnoticed.
    if (const std::int32_t n = receiver.ReceiveBlock(block, size); n != 0) return n;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return 0;
}

// The bytes count up from 0 and wrap after 255, so byte 256 is 0 again; shifted or missing bytes
// show when contents are compared.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// Opens a receiver on a free port, without broadcast, for each test. The block holds 65536 bytes,
// more than the largest UDP datagram, so its capacity does not limit these tests; only a size
// passed to ReceiveBlock does.
class Receiver : public ::testing::Test {
 protected:
  void SetUp() override {
    port = FreeUdpPort();
    ASSERT_EQ(receiver.Open(port, 0), CUdpReceiver::kOpened);
  }
  std::uint16_t port = 0;
  CUdpReceiver receiver;
  CDataBlock block{65536};
  UdpSender sender;
};

TEST_F(Receiver, NothingWaitingGivesZeroAndEmptiesTheBlock) {
  // A null source sets the length without copying anything. Starting from 7 makes it visible that
  // a receive with nothing waiting resets the length to 0.
  ASSERT_TRUE(block.Put(nullptr, 7, 0));
  EXPECT_EQ(receiver.ReceiveBlock(block, 0), 0);
  EXPECT_EQ(block.GetLength(), 0u);
}

TEST_F(Receiver, EmptyDatagramDoesNotHoldBackTheNextOne) {
  sender.Send(port, {});
  const auto five = Pattern(5);
  sender.Send(port, five);
  // Both datagrams should be in before the single call below. PollBlock could not stand in for it:
  // it would skip the 0 of the empty datagram and return the 5 of the next one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(receiver.ReceiveBlock(block, 0), 0);  // the empty one, consumed
  EXPECT_EQ(PollBlock(receiver, block), 5);
  EXPECT_EQ(std::vector<std::uint8_t>(block.GetData(), block.GetData() + 5), five);
}

// 65507 is the most UDP over IPv4 carries: 65535 less 20 bytes of IP header and 8 of UDP header.
TEST_F(Receiver, LargestDatagramArrivesWhole) {
  const auto bytes = Pattern(65507);
  sender.Send(port, bytes);
  ASSERT_EQ(PollBlock(receiver, block), 65507);
  EXPECT_EQ(block.GetLength(), 65507u);
  EXPECT_EQ(std::vector<std::uint8_t>(block.GetData(), block.GetData() + 65507), bytes);
}

// The 20-byte datagram exceeds the size of 10, so the result is -1 and the length set beforehand
// stays 3. The 4 that follows shows that the long datagram was consumed and does not block the
// queue.
TEST_F(Receiver, DatagramLongerThanTheSizeIsAnErrorAndLaterOnesFlow) {
  ASSERT_TRUE(block.Put(nullptr, 3, 0));
  sender.Send(port, Pattern(20));
  sender.Send(port, Pattern(4));
  EXPECT_EQ(PollBlock(receiver, block, 10), -1);
  EXPECT_EQ(block.GetLength(), 3u);
  EXPECT_EQ(PollBlock(receiver, block, 10), 4);
}

TEST_F(Receiver, SizeZeroAsksForAtMost65535Bytes) {
  // A 65536-byte block: a datagram of 65507 (the UDP maximum) fits, and the size handed down is
  // 65535, which the 16-bit size would wrap to 0 if the limit were missing.
  sender.Send(port, Pattern(65507));
  EXPECT_EQ(PollBlock(receiver, block), 65507);
}

// The fixture's receiver already holds the port. The failed Open still leaves a socket recorded in
// the second receiver, so the first Close has something to close and the next one has not.
TEST_F(Receiver, PortAlreadyBoundFailsAndTheSocketIsStillClosed) {
  CUdpReceiver second;
  EXPECT_EQ(second.Open(port, 0), CUdpReceiver::kFailed);
  EXPECT_TRUE(second.Close());
  EXPECT_FALSE(second.Close());
}

TEST_F(Receiver, CloseTwice) {
  EXPECT_TRUE(receiver.Close());
  EXPECT_FALSE(receiver.Close());
}

TEST_F(Receiver, BuffersAreAtLeastTheSizeAskedAndNeverLowered) {
  std::int32_t before = 0;
  ASSERT_TRUE(qv::net::GetOption(receiver.m_hSocket, qv::net::Option::ReceiveBuffer, &before));
  EXPECT_TRUE(receiver.SetBufferSizes(65536));
  std::int32_t after = 0;
  ASSERT_TRUE(qv::net::GetOption(receiver.m_hSocket, qv::net::Option::ReceiveBuffer, &after));
  EXPECT_GE(after, 65536);
  EXPECT_GE(after, before);
  std::int32_t send = 0;
  ASSERT_TRUE(qv::net::GetOption(receiver.m_hSocket, qv::net::Option::SendBuffer, &send));
  EXPECT_GE(send, 65536);
}

// Opening may already have taken all the system grants; a small buffer shows the raise.
TEST_F(Receiver, RequestAboveTheBufferInForceRaisesIt) {
  ASSERT_TRUE(qv::net::SetOption(receiver.m_hSocket, qv::net::Option::ReceiveBuffer, 4096));
  std::int32_t before = 0;
  ASSERT_TRUE(qv::net::GetOption(receiver.m_hSocket, qv::net::Option::ReceiveBuffer, &before));
  // One byte above the size in force is the smallest request that has to raise the buffer.
  EXPECT_TRUE(receiver.SetBufferSizes(before + 1));
  std::int32_t after = 0;
  ASSERT_TRUE(qv::net::GetOption(receiver.m_hSocket, qv::net::Option::ReceiveBuffer, &after));
  EXPECT_GT(after, before);
}

// The buffer a fresh socket has, or is granted when asked for request bytes (0: not asked).
std::int32_t FreshBuffer(qv::net::Option option, std::int32_t request) {
  // The socket is opened beside the receiver, so its sizes are the system's own. On Windows this
  // needs the library started, which the fixture's receiver has done by the time the tests call
  // it.
  const qv::net::SocketHandle socket = qv::net::OpenUdpSocket();
  std::int32_t size = 0;
  if (request > 0) {
    EXPECT_TRUE(qv::net::SetOption(socket, option, request));
  }
  EXPECT_TRUE(qv::net::GetOption(socket, option, &size));
  qv::net::CloseSocket(socket);
  return size;
}

constexpr std::int32_t kBurstRoom = 8 << 20;

// Opening asks for room for a burst: as much as the system grants of 8 MiB, unless the default
// buffer is at least that large already.
TEST_F(Receiver, ReceiveBufferHasRoomForABurstAsFarAsTheSystemGrants) {
  const std::int32_t fresh = FreshBuffer(qv::net::Option::ReceiveBuffer, 0);
  const std::int32_t granted = FreshBuffer(qv::net::Option::ReceiveBuffer, kBurstRoom);
  std::int32_t inForce = 0;
  ASSERT_TRUE(qv::net::GetOption(receiver.m_hSocket, qv::net::Option::ReceiveBuffer, &inForce));
  // With a default of 200000 bytes, the size in force must equal what a request for 8 MiB is
  // granted; with a default of 16 MiB, it must still be that default.
  EXPECT_EQ(inForce, fresh >= kBurstRoom ? fresh : granted);
}

TEST_F(Receiver, SendBufferIsNotRaisedForBursts) {
  const std::int32_t fresh = FreshBuffer(qv::net::Option::SendBuffer, 0);
  std::int32_t inForce = 0;
  ASSERT_TRUE(qv::net::GetOption(receiver.m_hSocket, qv::net::Option::SendBuffer, &inForce));
  // The send buffer follows the smaller request of 65536: a larger default stays, a smaller one
  // becomes what the system grants for 65536.
  EXPECT_EQ(inForce, std::max(fresh, FreshBuffer(qv::net::Option::SendBuffer, 65536)));
}

struct SizeCase {
  const char* name;
  std::size_t datagram;
  std::int32_t result;
};
// Lets GoogleTest print the case by its name instead of dumping its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// Receiver is already a test class, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class SizeAsked : public Receiver, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeAsked, ADatagramFitsUpToTheSizeExactly) {
  constexpr std::uint16_t kSize = 100;
  sender.Send(port, Pattern(GetParam().datagram));
  EXPECT_EQ(PollBlock(receiver, block, kSize), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeAsked,
                         ::testing::Values(SizeCase{"OneBelow", 99, 99},
                                           SizeCase{"Exactly", 100, 100},
                                           SizeCase{"OneOver", 101, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ModeCase {
  const char* name;
  char mode;
  std::int32_t broadcast;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// Each case needs its own mode at Open, so the receiver is made in the test rather than by the
// Receiver fixture.
class BroadcastMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(BroadcastMode, SetsTheOption) {
  CUdpReceiver receiver;
  ASSERT_EQ(receiver.Open(FreeUdpPort(), GetParam().mode), CUdpReceiver::kOpened);
  // Neither expected value is -1, so a query that wrote nothing would fail the comparison.
  std::int32_t value = -1;
  ASSERT_TRUE(qv::net::GetOption(receiver.m_hSocket, qv::net::Option::Broadcast, &value));
  EXPECT_EQ(value, GetParam().broadcast);
}

// Only a capital 'G' turns broadcasting on; 'g', 'B' and 0 leave it off.
INSTANTIATE_TEST_SUITE_P(Modes, BroadcastMode,
                         ::testing::Values(ModeCase{"G", 'G', 1}, ModeCase{"None", 0, 0},
                                           ModeCase{"LowerG", 'g', 0}, ModeCase{"B", 'B', 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a case makes the socket library do: fail one call, or grant another version.
struct LibraryFaults {
  std::optional<Call> failing = std::nullopt;
  int error = 1;              // what the failing call fails with
  std::uint16_t granted = 0;  // non-zero: Startup grants this version instead
};

// Watches the socket library through its observers while it lives: counts its start-ups and
// shut-downs and applies the faults set.
class LibraryWatch {
 public:
  LibraryWatch() {
    qv::net::testing::SetCallObserver([this](Call call) {
      // Counted before the fault is applied, so a start-up made to fail counts as a start too.
      if (call == Call::Startup) ++starts;
      if (call == Call::Cleanup) ++cleanups;
      // An empty optional equals no Call, so with no fault set each call gets 0 and goes ahead.
      return call == faults.failing ? faults.error : 0;
    });
    qv::net::testing::SetGrantObserver([this](std::uint16_t& version) {
      if (faults.granted != 0) version = faults.granted;
    });
  }
  // The observers hold a pointer to this object and must be removed before it is gone.
  ~LibraryWatch() {
    qv::net::testing::SetCallObserver(nullptr);
    qv::net::testing::SetGrantObserver(nullptr);
  }
  // The observers point at one particular object; a copy would count nothing, and its destructor
  // would remove the observers of the original.
  LibraryWatch(const LibraryWatch&) = delete;
  LibraryWatch& operator=(const LibraryWatch&) = delete;

  LibraryFaults faults;
  int starts = 0;
  int cleanups = 0;
};

TEST(SocketLibrary, TwoReceiversStartAndShutDownOnce) {
  const LibraryWatch library;
  {
    CUdpReceiver first;
    {
      CUdpReceiver second;
      EXPECT_EQ(CUdpReceiver::LibraryUsers(), 2);
    }
    // The second receiver is gone but the first still uses the library, so it must not be shut
    // down yet.
    EXPECT_EQ(library.cleanups, 0);
  }
  EXPECT_EQ(library.starts, 1);
  EXPECT_EQ(library.cleanups, 1);
  EXPECT_EQ(CUdpReceiver::LibraryUsers(), 0);
}

// As a fixture member, the watch is in place before a test body constructs its receivers and
// remains until they are destroyed.
class Faulty : public ::testing::Test {
 protected:
  LibraryWatch library;
};

struct StartCase {
  const char* name;
  LibraryFaults faults;
  // 0 when the start-up itself failed and there is nothing to undo; 1 when it succeeded with an
  // unwanted version and had to be balanced at once.
  int cleanupsAtConstruction;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class LibraryStart : public Faulty, public ::testing::WithParamInterface<StartCase> {};

TEST_P(LibraryStart, FailedStartLeavesTheReceiverUnavailableAndTheNextOneRetries) {
  library.faults = GetParam().faults;
  {
    CUdpReceiver receiver;
    EXPECT_EQ(library.cleanups, GetParam().cleanupsAtConstruction);
    EXPECT_EQ(receiver.m_nState, CUdpReceiver::kLibraryUnavailable);
    EXPECT_EQ(receiver.Open(FreeUdpPort(), 'G'), CUdpReceiver::kLibraryUnavailable);
    EXPECT_EQ(receiver.Open(FreeUdpPort(), 0), CUdpReceiver::kLibraryUnavailable);
    EXPECT_FALSE(receiver.Close());
    EXPECT_EQ(CUdpReceiver::LibraryUsers(), 0);
  }
  // Destroying a receiver that never got the library must not shut it down again, so the count is
  // the same as after construction.
  EXPECT_EQ(library.cleanups, GetParam().cleanupsAtConstruction);
  library.faults = {};
  CUdpReceiver next;
  // One start for the failed receiver and one for this one: the failure is not remembered for
  // later receivers.
  EXPECT_EQ(library.starts, 2);
  EXPECT_EQ(next.m_nState, CUdpReceiver::kReady);
}

// The low byte of a version is the major number and the high byte the minor one, so 0x0201 is 1.2.
// Newer versions are refused just as older ones are.
INSTANTIATE_TEST_SUITE_P(
    Failures, LibraryStart,
    ::testing::Values(StartCase{"StartupError", {.failing = Call::Startup, .error = 10091}, 0},
                      StartCase{"Version10", {.granted = 0x0001}, 1},
                      StartCase{"Version20", {.granted = 0x0002}, 1},
                      StartCase{"Version12", {.granted = 0x0201}, 1},
                      StartCase{"Version22", {.granted = 0x0202}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct OpenCase {
  const char* name;
  Call failing;
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenFailure : public Faulty, public ::testing::WithParamInterface<OpenCase> {};

// Close returning true shows that the socket was created and kept although a later step of Open
// failed, so it can still be released.
TEST_P(OpenFailure, FailsWithTheSocketRecorded) {
  library.faults.failing = GetParam().failing;
  CUdpReceiver receiver;
  EXPECT_EQ(receiver.Open(FreeUdpPort(), 0), CUdpReceiver::kFailed);
  EXPECT_TRUE(receiver.Close());
}

INSTANTIATE_TEST_SUITE_P(Failures, OpenFailure,
                         ::testing::Values(OpenCase{"Bind", Call::Bind},
                                           OpenCase{"SetOption", Call::SetOption}),
                         [](const auto& info) { return std::string(info.param.name); });

class ReceiveFailure : public Faulty, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ReceiveFailure, GivesMinusOneAndKeepsThePreviousLength) {
  const std::uint16_t port = FreeUdpPort();
  CUdpReceiver receiver;
  ASSERT_EQ(receiver.Open(port, 0), CUdpReceiver::kOpened);
  CDataBlock block(65536);
  ASSERT_TRUE(block.Put(nullptr, 42, 0));
  UdpSender().Send(port, Pattern(8));
  // Set only now, so that opening and sending go through undisturbed and the fault meets the
  // receive alone.
  library.faults.failing = GetParam().failing;
  EXPECT_EQ(receiver.ReceiveBlock(block, 0), -1);
  // A failed receive keeps the earlier length, unlike one that finds nothing waiting, which sets
  // it to 0.
  EXPECT_EQ(block.GetLength(), 42u);
}

INSTANTIATE_TEST_SUITE_P(Failures, ReceiveFailure,
                         ::testing::Values(OpenCase{"PendingQuery", Call::PendingQuery},
                                           OpenCase{"Receive", Call::Receive}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
