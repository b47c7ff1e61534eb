/*
 * Drives the real forwarding loop from a scripted host and checks what reached the serial line,
 * the status texts and the message boxes. A test sets the fixture's host fields, gives host.onPump
 * a sequence of steps and calls host.Run(), which returns once a step has set idle or the start or
 * the loop has failed. The steps run on the loop's own passes, so sending, waiting for output and
 * ending share one thread of control with the code under test. Fault tests use process-wide hooks
 * for socket calls, device writes and allocations, which must be cleared afterwards. Several tests
 * finish by opening the device and the port again, to show that the loop let go of both.
 */
#include "shell/loop_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/memory.h"
#include "engine/product.h"
#include "engine/udp_receiver.h"
#include "platform/comdev.h"
#include "platform/net.h"
#include "tests/engine/forwarding_loop_fixture.h"
#include "tests/support/platform.h"

namespace {

using namespace qv::test::loop;
using qv::test::Runs;
using qv::test::RunsHere;

struct CountCase {
  const char* name;
  std::size_t size;
  const char* status;
};
// GoogleTest picks this up to print the parameter; without it a failing case would be shown as the
// raw bytes of the struct.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class StatusAfter : public ForwardingLoop, public ::testing::WithParamInterface<CountCase> {};

TEST_P(StatusAfter, OneDatagram) {
  host.onPump = Sequence({Send(Pattern(GetParam().size)), AwaitOutput(GetParam().size), End()});
  host.Run();
  // The count is read at size() - 2, just before the closing "Not Active.". Three entries at least
  // keep that index in range and apart from the opening "No data yet.".
  ASSERT_GE(host.shown.size(), 3u);
  EXPECT_EQ(host.shown.front(), "No data yet.");
  EXPECT_EQ(host.shown[host.shown.size() - 2], GetParam().status);
  EXPECT_EQ(host.status, "Not Active.");
  EXPECT_TRUE(host.messages.empty());
}

// The two middle cases pin the change of unit: 10240 bytes are still shown as bytes, one more
// gives 10 KB. 11264 is exactly 11 * 1024.
INSTANTIATE_TEST_SUITE_P(Totals, StatusAfter,
                         ::testing::Values(CountCase{"Bytes100", 100, "100 bytes"},
                                           CountCase{"Bytes10240", 10240, "10240 bytes"},
                                           CountCase{"Bytes10241", 10241, "10 KB"},
                                           CountCase{"Bytes11264", 11264, "11 KB"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
  const char* name;
  // A double, because the total may pass what 32 bits hold: one case counts 2147483653 KB, five
  // more than 2^31.
  double bytes;
  std::uint32_t notSent;
  const char* text;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ReceivedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReceivedText, CountsTheWholeLoop) {
  std::string status;
  // The function takes kilobytes. Dividing by 1024, a power of two, loses nothing, so the exact
  // byte count can still be shown for small totals.
  qv::FormatReceived(GetParam().bytes / 1024, GetParam().notSent, status);
  EXPECT_EQ(status, GetParam().text);
}

// Kilobytes are cut, not rounded: 99999 / 1024 is about 97.7 and shows as 97 KB. The lost count is
// appended only when it is not 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReceivedText,
    ::testing::Values(TextCase{"ExactBytes", 10240, 0, "10240 bytes"},
                      TextCase{"WholeKilobytes", 99999, 0, "97 KB"},
                      TextCase{"Past2To31Kilobytes", 2147483653.0 * 1024, 0, "2147483653 KB"},
                      TextCase{"BytesWithLost", 500, 1, "500 bytes, 1 lost"},
                      TextCase{"KilobytesWithLost", 20480, 12, "20 KB, 12 lost"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ForwardingLoop, EmptyDatagramIsNeitherCountedNorWritten) {
  // The five bytes sent after the empty datagram show that the loop went on; waiting for output
  // from the empty one alone would prove nothing.
  host.onPump = Sequence({Send({}), Send(Pattern(5)), AwaitOutput(5), End()});
  host.Run();
  EXPECT_EQ(output, Pattern(5));
  EXPECT_EQ(host.receivedKB * 1024, 5.0);
  EXPECT_EQ(host.shown, (std::vector<std::string>{"No data yet.", "5 bytes", "Not Active."}));
}

TEST_F(ForwardingLoop, EndLoopWithADatagramPendingStillWritesIt) {
  // End is handled at the start of a pass; the datagram already waiting goes out in that pass.
  host.onPump = Sequence({[this](ScriptedHost& h) {
    sender.Send(port, Pattern(7));
    h.idle = true;
    return true;
  }});
  host.Run();
  // No step of this script collects output, so the bytes are read from the line itself after the
  // loop has ended.
  EXPECT_EQ(pty.Read(7), Pattern(7));
  EXPECT_EQ(host.shown, (std::vector<std::string>{"No data yet.", "7 bytes", "Not Active."}));
}

TEST_F(ForwardingLoop, BytesArriveUnchangedAndInOrder) {
  Bytes expected;
  std::vector<Step> steps;
  for (std::uint8_t i = 0; i < 200; ++i) {
    // The lengths vary but stay within 1 to 1500, so datagram[0] exists: i = 40 gives 1 + 1480 =
    // 1481 bytes, i = 41 wraps to 1 + 17 = 18. The product is computed as int and does not wrap at
    // 255.
    Bytes datagram = Pattern(1 + (i * 37) % 1500, i);
    // The first byte carries the datagram's number, so a swapped, repeated or missing datagram
    // shows up in the comparison.
    datagram[0] = i;
    expected.insert(expected.end(), datagram.begin(), datagram.end());
    steps.push_back(Send(datagram));
    // Keep what is in flight below what the pseudo-terminal buffers.
    if (i % 16 == 15) steps.push_back(AwaitOutput(expected.size()));
  }
  // The waits inside the loop follow datagrams 15, 31 and so on up to 191; this one covers the
  // last eight. The awaited length is the total since the start, not that of the last batch.
  steps.push_back(AwaitOutput(expected.size()));
  steps.push_back(End());
  host.onPump = Sequence(std::move(steps));
  host.Run();
  EXPECT_EQ(output, expected);
  // Nothing may follow the expected bytes, such as a datagram written twice.
  EXPECT_TRUE(pty.Drain().empty());
}

TEST_F(ForwardingLoop, NestedStartIsRefusedAndTheLoopGoesOn) {
  host.onPump = Sequence({[](ScriptedHost& h) {
                            // Called from inside a pass of the outer run. The refusal must return
                            // without touching the outer run's device, socket or idle flag, or the
                            // nine bytes sent next would not arrive.
                            h.Run();
                            return true;
                          },
                          Send(Pattern(9)), AwaitOutput(9), End()});
  host.Run();
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Loop already in progress !"}));
  EXPECT_EQ(output, Pattern(9));
}

TEST_F(ForwardingLoop, RestartCountsFromZero) {
  host.onPump = Sequence({Send(Pattern(300)), AwaitOutput(300), End()});
  host.Run();
  // Awaited lengths are totals over output, so the 300 bytes of the first run would spoil the wait
  // for 20.
  output.clear();
  host.shown.clear();
  host.onPump = Sequence({Send(Pattern(20)), AwaitOutput(20), End()});
  host.Run();
  EXPECT_EQ(host.shown, (std::vector<std::string>{"No data yet.", "20 bytes", "Not Active."}));
}

TEST_F(ForwardingLoop, ComPortWithoutDeviceLeavesEverythingAsItWas) {
  host.comPort = 999;
  // A value no start would set: it shows that the previous total survives when the device does not
  // open.
  host.receivedKB = 1.5;
  host.Run();
  // Linux names the serial port the number led to and the map entry that would give the number
  // another device; Windows resolves the name itself.
  const bool onLinux = qv::test::kPlatform == qv::test::Platform::Linux;
  const std::string device = onLinux ? "COM999: /dev/ttyS998: " : "COM999: ";
  const std::string advice = onLinux ? ". To use another device: ln -s /dev/ttyUSB0 " + map.Root() +
                                           "/quorvellin/dosdevices/com999"
                                     : "";
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Can't open COM port. (error = 2)\n" + device +
                                      qv::test::DeviceErrorText(qv::test::kNoSuchFile) + advice}));
  EXPECT_EQ(host.status, "Press 'Start Loop'");
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(host.receivedKB, 1.5);
  EXPECT_TRUE(host.idle);
}

// Windows refuses a second exclusive open of a COM port (error 5), but Wine grants it: there the
// loop starts on the port held.
TEST_F(ForwardingLoop, ComPortHeldElsewhere) {
  // Holds COM3, the port the fixture's host uses, until the test returns.
  qv::comdev::Device holder("COM3:", qv::product::kDeviceMap);
  ASSERT_TRUE(holder.IsOpen());
  if (qv::test::kPlatform == qv::test::Platform::Windows) {
    host.onPump = Sequence({End()});
    host.Run();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.shown, (std::vector<std::string>{"No data yet.", "Not Active."}));
    return;
  }
  host.Run();
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Can't open COM port. (error = 16)\nCOM3: " + map.Root() +
                                      "/quorvellin/dosdevices/com3 -> " + pty.DevicePath() +
                                      ": Device or resource busy. Another program holds the "
                                      "port (fuser -v " +
                                      map.Root() + "/quorvellin/dosdevices/com3 names it)"}));
}

TEST_F(ForwardingLoop, ListeningPortTakenClosesTheDeviceAgain) {
  CUdpReceiver holder;
  ASSERT_EQ(holder.Open(port, 0), CUdpReceiver::kOpened);
  host.receivedKB = 2.0;
  host.Run();
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Can't create UDP socket.\nUDP port " + std::to_string(port) +
                                      ": " + qv::net::ErrorText(qv::test::kAddressInUse) +
                                      qv::test::HeldByThisProcess()}));
  // Unlike a COM port that fails to open, which leaves the status line alone, a socket that fails
  // comes after the device was opened, and giving that back ends in "Not Active.".
  EXPECT_EQ(host.shown, (std::vector<std::string>{"Not Active."}));
  // The total goes back to zero only once both the device and the socket are open.
  EXPECT_EQ(host.receivedKB, 2.0);
  EXPECT_TRUE(host.idle);
  EXPECT_TRUE(qv::comdev::Device("COM3:", qv::product::kDeviceMap).IsOpen());
}

TEST_F(ForwardingLoop, PortAbove65535ListensOnItsLow16Bits) {
  // 70000 - 65536 = 4464, the port that the probe tries and the sender aims at.
  host.listenPort = 70000;
  CUdpReceiver probe;
  if (probe.Open(4464, 0) != CUdpReceiver::kOpened) GTEST_SKIP() << "port 4464 is in use here";
  // The probe must let the port go before the run, or the loop itself would find it taken.
  probe.Close();
  host.onPump = Sequence({[this](ScriptedHost&) {
                            sender.Send(4464, Pattern(3));
                            return true;
                          },
                          AwaitOutput(3), End()});
  host.Run();
  EXPECT_EQ(output, Pattern(3));
}

class Faults : public ForwardingLoop {
 public:
  // The hooks belong to the process, not to the fixture. Clearing them here also covers a test
  // that stopped at a failed assertion, so no fault leaks into the next test.
  void TearDown() override {
    qv::net::testing::SetCallObserver(nullptr);
    qv::comdev::testing::SetWriteObserver(nullptr);
    qv::testing::SetAllocationHook(nullptr);
    ForwardingLoop::TearDown();
  }
};

TEST_F(Faults, ReceiveErrorEndsTheLoopWithNothingWritten) {
  host.onPump = Sequence({[](ScriptedHost&) {
    // Set from a pass, when the start is already over, so only the running loop meets the fault.
    // True makes the socket call fail here, whereas the write observer and the allocation hook
    // signal failure with false.
    qv::net::testing::SetCallObserver(
        [](qv::net::testing::Call call) { return call == qv::net::testing::Call::Receive; });
    return true;
  }});
  host.Run();
  EXPECT_EQ(host.messages, (std::vector<std::string>{"SOCKET ERROR."}));
  EXPECT_EQ(host.shown, (std::vector<std::string>{"No data yet.", "Not Active."}));
  EXPECT_EQ(host.receivedKB, 0.0);
  EXPECT_TRUE(pty.Drain().empty());
}

// Faults of the line, the device map and the fields, each run through the real loop: what the
// operator saw (boxes, status line), what came out of the line, and that the loop gave the device
// and the socket back.
struct TrustCase {
  const char* name;
  std::function<void(Faults&)> arrange;              // before "Start Loop"
  std::function<std::vector<Step>(Faults&)> script;  // on the loop's passes
  // Only beginnings are compared, since the rest of a text can depend on the system or run to
  // thousands of characters.
  std::vector<std::string> messageStarts;            // each box's text starts so
  std::vector<std::string> shown;
  std::optional<std::size_t> written;  // bytes out of the line, when certain
  Runs runs = Runs::Everywhere;
};
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class Trust : public Faults, public ::testing::WithParamInterface<TrustCase> {
 public:
  // Passes while nothing else happens: with a stalled line these run inside the waiting write.
  static Step Passes(int count) {
    // The counter lives in the step itself: Passes(50) answers false 49 times and true on the 50th
    // call, which lets the sequence move on.
    return [count, seen = 0](ScriptedHost&) mutable { return ++seen >= count; };
  }
  Step Pause() {
    return [this](ScriptedHost&) {
      pty.Pause();
      return true;
    };
  }
  Step Resume() {
    return [this](ScriptedHost&) {
      pty.Resume();
      return true;
    };
  }
  // The largest datagram: far more than a pseudo-terminal holds unread (some 14 KiB here).
  static constexpr std::size_t kLargest = 65507;
  // The order matters: reading stops first, so the datagram cannot drain, then its receipt is
  // awaited, so that the 50 passes fall while its write is waiting.
  std::vector<Step> StallOnTheLargest() {
    return {Pause(), Send(Pattern(kLargest, 1)), AwaitReceived(kLargest), Passes(50)};
  }
  // 5005 characters, more than the 4096 Linux allows for a path, so looking up the map fails with
  // error 36, name too long.
  std::string longConfig = "/tmp/" + std::string(5000, 'x');
};

TEST_P(Trust, FaultIsShownAndEverythingIsGivenBack) {
  const TrustCase& c = GetParam();
  if (!RunsHere(c.runs)) GTEST_SKIP() << "not a case on " << qv::test::PlatformName();
  if (c.arrange) c.arrange(*this);
  if (c.script) host.onPump = Sequence(c.script(*this));
  host.Run();
  // A case may end with the reader still paused; it has to read again before the rest can be
  // drained below.
  pty.Resume();
  // Stops here on a wrong count, because the loop below indexes both lists.
  ASSERT_EQ(host.messages.size(), c.messageStarts.size());
  for (std::size_t i = 0; i < c.messageStarts.size(); ++i) {
    EXPECT_TRUE(host.messages[i].starts_with(c.messageStarts[i])) << host.messages[i];
  }
  EXPECT_EQ(host.shown, c.shown);
  EXPECT_TRUE(host.idle);
  const Bytes more = pty.Drain();
  output.insert(output.end(), more.begin(), more.end());
  // Left open when a write was abandoned midway: how much the line had already taken depends on
  // its buffer.
  if (c.written) {
    EXPECT_EQ(output.size(), *c.written);
  }
  qv::comdev::testing::SetWriteObserver(nullptr);
  // Puts the fixture's map back after a case that pointed the variable elsewhere; otherwise the
  // open below would fail for that reason and say nothing about the loop.
  qv::test::SetEnvironment("XDG_CONFIG_HOME", map.Root());
  EXPECT_TRUE(qv::comdev::Device("COM3:", qv::product::kDeviceMap).IsOpen());
  CUdpReceiver again;
  EXPECT_EQ(again.Open(port, 0), CUdpReceiver::kOpened);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Trust,
    ::testing::Values(
        TrustCase{"RefusedFieldStartsNothing",
                  [](Faults& f) { f.host.refuseRead = true; },
                  {},
                  {},
                  {},
                  0},
        TrustCase{"FailedWriteStaysVisible",
                  [](Faults&) {
                    // Static, so that the observer can count without capturing anything; set to 0
                    // on the next line because it outlives a run when tests are repeated.
                    static int writes;
                    writes = 0;
                    qv::comdev::testing::SetWriteObserver(
                        [](const std::uint8_t*, std::uint32_t) { return ++writes != 1; });
                  },
                  [](Faults& f) {
                    // The first write fails, so its four bytes can only be awaited as received,
                    // not as output. They still count: 4 + 6 gives "10 bytes, 1 lost", while six
                    // bytes leave the line.
                    return std::vector<Step>{f.Send(Pattern(4)), f.AwaitReceived(4),
                                             f.Send(Pattern(6)), f.AwaitOutput(6), f.End()};
                  },
                  {},
                  {"No data yet.", "Failed to send.", "10 bytes, 1 lost", "Not Active., 1 lost"},
                  6},
        // End Loop while the write waits for a line nobody reads: the rest of that datagram is
        // abandoned, and the loop ends as usual, still showing the datagram lost.
        TrustCase{"EndWhileTheLineStalls",
                  {},
                  [](Faults& f) {
                    // The table is typed on Faults, as Trust is declared after the case struct.
                    // The cast holds because only Trust's tests run these cases.
                    std::vector<Step> steps = static_cast<Trust&>(f).StallOnTheLargest();
                    steps.push_back(f.End());
                    return steps;
                  },
                  {},
                  {"No data yet.", "Failed to send.", "Not Active., 1 lost"},
                  std::nullopt},
        // A line that drains only later is slow, not failed: everything arrives.
        TrustCase{"SlowLineIsNoFailure",
                  {},
                  [](Faults& f) {
                    auto& t = static_cast<Trust&>(f);
                    std::vector<Step> steps = t.StallOnTheLargest();
                    // Reading resumes only after the stall, and the loop ends only after all the
                    // output has come; ending earlier would abandon the datagram as in the case
                    // above. 65507 / 1024 is just under 64, hence "63 KB".
                    steps.push_back(t.Resume());
                    steps.push_back(f.AwaitOutput(Trust::kLargest));
                    steps.push_back(f.End());
                    return steps;
                  },
                  {},
                  {"No data yet.", "63 KB", "Not Active."},
                  Trust::kLargest},
        // A device map that cannot be read is an error, not a reason to use another port. Windows
        // has no map of ours: the system resolves the name.
        TrustCase{"UnreadableDeviceMap",
                  [](Faults& f) {
                    qv::test::SetEnvironment("XDG_CONFIG_HOME", static_cast<Trust&>(f).longConfig);
                  },
                  {},
                  {"Can't open COM port. (error = 36)\nCOM3: /tmp/xxx"},
                  {},
                  0,
                  Runs::LinuxOnly}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Faults, OutOfMemoryLeavesTheLoopIdleWithDeviceAndSocketClosed) {
  // Refuses only requests of exactly 65536 bytes, so the run gets through its other allocations
  // and fails at that one.
  qv::testing::SetAllocationHook([](std::uint32_t size) { return size != 65536; });
  EXPECT_THROW(host.Run(), CMemoryException);
  // Cleared before the checks rather than left to TearDown, so that opening the device and the
  // socket again is not subject to the fault.
  qv::testing::SetAllocationHook(nullptr);
  EXPECT_TRUE(host.idle);
  EXPECT_TRUE(qv::comdev::Device("COM3:", qv::product::kDeviceMap).IsOpen());
  CUdpReceiver again;
  EXPECT_EQ(again.Open(port, 0), CUdpReceiver::kOpened);
}

}  // namespace
