// Converters inside the real forwarding loop: datagrams over loopback UDP, real converter
// libraries (the test converters and the SDK's examples), the COM device a pseudo-terminal. Every
// row sends its datagrams one at a time, each once the loop has shown the one before, so that what
// a converter left in the record after one datagram meets the next.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/converter/test_plugin.h"
#include "tests/support/pty.h"
#include "tests/support/scripted_host.h"
#include "tests/support/udp_sender.h"

namespace {

using qv::test::ExamplePluginPath;
using qv::test::ScriptedHost;
using qv::test::TestPlugin;
using qv::test::TestPluginPath;

constexpr unsigned kCom = 4;
const std::string kTail = "0123456789";  // what b_append10 adds

struct LoopCase {
  const char* name;
  const char* plugin;
  std::vector<std::string> datagrams;
  std::string written;             // everything that came out on the line
  std::vector<std::string> shown;  // the status line at every refresh
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

const LoopCase kLoopCases[] = {
    // The record left on the converter's buffer: the next datagram still lands in the loop's
    // storage, whole, and is converted alike.
    {"OwnBuffer",
     "a_own_buffer",
     {"abc", "hello"},
     "cba"
     "olleh",
     {"No data yet.", "3 bytes", "8 bytes", "Not Active."}},
    // Locked against the loop: the length of the next datagram cannot be set, so the converter
    // finds it empty and an empty write goes out, but the counter counts what was received.
    {"ForeignLock",
     "a_locked",
     {"abc", "hello"},
     "cba",
     {"No data yet.", "3 bytes", "8 bytes", "Not Active."}},
    // A window from 16 bytes before the storage to 16 bytes past it: nothing is written.
    {"StraddlingWindow",
     "a_straddle",
     {"abc", "hello"},
     "",
     {"No data yet.", "Failed to send.", "Failed to send.", "Not Active., 2 lost"}},
    // The start offset moved: the next datagram is received at the storage's first byte again.
    {"MovedStart",
     "a_skip_header",
     {"abcdef", "ghij"},
     "cdef"
     "ij",
     {"No data yet.", "6 bytes", "10 bytes", "Not Active."}},
    // The SDK's examples, one of each form.
    {"CrlfExampleFormA",
     "crlf",
     {"PING", "PONG"},
     "PING\r\nPONG\r\n",
     {"No data yet.", "4 bytes", "8 bytes", "Not Active."}},
    {"HexExampleFormB",
     "hex_to_bytes",
     {"48 65 6c 6c 6f\r\n", "zz", "0A0D"},
     "Hello\x0a\x0d",
     {"No data yet.", "16 bytes", "18 bytes", "22 bytes", "Not Active."}},
    {"GrowingFormB",
     "b_append10",
     {std::string(100, 'b'), std::string(60, 'c')},
     std::string(100, 'b') + kTail + std::string(60, 'c') + kTail,
     {"No data yet.", "100 bytes", "160 bytes", "Not Active."}},
};

class ConverterInTheLoop : public ::testing::TestWithParam<LoopCase> {
 protected:
  void SetUp() override {
    host.comPort = kCom;
    host.listenPort = port;
  }
  void TearDown() override { EXPECT_FALSE(host.watchdogFired); }

  qv::test::Pty pty;
  qv::test::DeviceMap map{kCom, pty.DevicePath()};
  std::uint16_t port = qv::test::FreeUdpPort();
  qv::test::UdpSender sender;
  ScriptedHost host;
};

TEST_P(ConverterInTheLoop, WritesAndCountsEachDatagram) {
  const LoopCase& c = GetParam();
  const std::string name = c.plugin;
  const TestPlugin plugin(name == "crlf" || name == "hex_to_bytes" ? ExamplePluginPath(name)
                                                                   : TestPluginPath(name));
  host.createBlockA = plugin.CreateBlockA();
  if (host.createBlockA == nullptr) host.createBlockB = plugin.CreateBlockB();

  std::size_t next = 0;
  std::size_t total = 0;
  host.onPump = [&](ScriptedHost& h) {
    // Each refresh after the first ("No data yet.") is one datagram handled.
    if (h.shown.size() != next + 1) return;
    if (next == c.datagrams.size()) {
      h.idle = true;
      return;
    }
    const std::string& datagram = c.datagrams[next++];
    total += datagram.size();
    sender.Send(port, {reinterpret_cast<const std::uint8_t*>(datagram.data()), datagram.size()});
  };
  host.Run();

  const std::vector<std::uint8_t> line = pty.Drain();
  EXPECT_EQ(std::string(line.begin(), line.end()), c.written);
  EXPECT_EQ(host.shown, c.shown);
  EXPECT_EQ(host.receivedKB * 1024, static_cast<double>(total));
  EXPECT_TRUE(host.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Converters, ConverterInTheLoop, ::testing::ValuesIn(kLoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
