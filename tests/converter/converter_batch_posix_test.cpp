// Datagrams taken several at a time, as the relay takes them: each still goes through the
// converter alone in its record and out in one write of its own, in the order they came. Every
// row queues its datagrams before the first pass, so that one receive finds many waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/forwarding_pass.h"
#include "engine/udp_receiver.h"
#include "platform/comdev.h"
#include "platform/net.h"
#include "tests/converter/test_plugin.h"
#include "tests/support/pty.h"
#include "tests/support/udp_sender.h"

namespace {

using qv::test::ExamplePluginPath;
using qv::test::TestPlugin;
using qv::test::TestPluginPath;

constexpr std::uint32_t kSlots = 16;
constexpr std::size_t kDatagrams = 40;
constexpr int kMostPasses = 1000;

// Datagram i: its index, then bytes that differ from every other's, 3 to 202 bytes long.
std::string Datagram(std::size_t i) {
  std::string bytes(3 + (i * 37) % 200, '\0');
  for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<char>(i * 7 + j);
  bytes[0] = static_cast<char>(i);
  return bytes;
}

struct BatchCase {
  const char* name;
  const char* plugin;  // nullptr: no converter
  bool example;        // an SDK example rather than a test converter
  // What datagram i becomes on the line; nothing when it is not written.
  std::function<std::optional<std::string>(std::size_t i, const std::string&)> written;
};
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

std::string Reversed(std::string bytes) {
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

const BatchCase kBatchCases[] = {
    {"WithoutConverter", nullptr, false, [](std::size_t, const std::string& d) { return d; }},
    {"GrowingFormB", "b_append10", false,
     [](std::size_t, const std::string& d) { return d + "0123456789"; }},
    {"CrlfExampleFormA", "crlf", true,
     [](std::size_t, const std::string& d) { return d + "\r\n"; }},
    // The start offset moved in one slot is back at the slot's first byte for the next datagram.
    {"MovedStart", "a_skip_header", false,
     [](std::size_t, const std::string& d) { return d.substr(2); }},
    {"OwnBuffer", "a_own_buffer", false,
     [](std::size_t, const std::string& d) { return Reversed(d); }},
    // Locked against the loop after the first: the later lengths cannot be set, as when each is
    // received into the block, so empty writes go out.
    {"ForeignLock", "a_locked", false,
     [](std::size_t i, const std::string& d) { return i == 0 ? Reversed(d) : std::string(); }},
    // A window 16 bytes wider than the slot on each side reaches into the datagrams beside it:
    // refused, nothing written.
    {"StraddlingWindow", "a_straddle", false,
     [](std::size_t, const std::string&) { return std::nullopt; }},
};

struct QuietHost : qv::PassHost {};

// The observers set for the test, taken away however it ends.
struct Watching {
  Watching(std::vector<std::string>& writes, int& receives) {
    qv::comdev::testing::SetWriteObserver([&writes](const std::uint8_t* data, std::uint32_t n) {
      writes.emplace_back(reinterpret_cast<const char*>(data), n);
      return true;
    });
    qv::net::testing::SetCallObserver([&receives](qv::net::testing::Call call) {
      if (call == qv::net::testing::Call::Receive) ++receives;
      return 0;
    });
  }
  ~Watching() {
    qv::comdev::testing::SetWriteObserver(nullptr);
    qv::net::testing::SetCallObserver(nullptr);
  }
};

class BatchedReceives : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchedReceives, OneWriteEachInOrderEachConvertedAlone) {
  const BatchCase& c = GetParam();
  std::optional<TestPlugin> plugin;
  if (c.plugin != nullptr) {
    plugin.emplace(c.example ? ExamplePluginPath(c.plugin) : TestPluginPath(c.plugin));
  }
  qv::test::Pty pty;
  qv::comdev::Device device(pty.DevicePath(), "");
  ASSERT_TRUE(device.IsOpen());
  CUdpReceiver receiver;
  const std::uint16_t port = qv::test::FreeUdpPort();
  ASSERT_EQ(receiver.Open(port, 0), CUdpReceiver::kOpened);
  qv::ForwardingPass pass(receiver, device, plugin ? plugin->CreateBlockA() : nullptr,
                          plugin && !plugin->CreateBlockA() ? plugin->CreateBlockB() : nullptr,
                          kSlots);
  qv::test::UdpSender sender;
  std::vector<std::string> expected;
  std::string line;
  for (std::size_t i = 0; i < kDatagrams; ++i) {
    const std::string datagram = Datagram(i);
    sender.Send(port, {reinterpret_cast<const std::uint8_t*>(datagram.data()), datagram.size()});
    if (const std::optional<std::string> out = c.written(i, datagram)) {
      expected.push_back(*out);
      line += *out;
    }
  }

  std::vector<std::string> writes;
  int receives = 0;
  std::vector<qv::PassResult> results;
  {
    const Watching watching(writes, receives);
    QuietHost host;
    for (int i = 0; i < kMostPasses && results.size() < kDatagrams; ++i) {
      const qv::PassResult result = pass.Run(host, {});
      if (result.kind != qv::PassResult::Kind::Nothing) results.push_back(result);
    }
  }

  ASSERT_EQ(results.size(), kDatagrams);
  for (std::size_t i = 0; i < kDatagrams; ++i) {
    EXPECT_EQ(results[i].received, Datagram(i).size()) << "datagram " << i;
    EXPECT_EQ(results[i].kind, c.written(i, Datagram(i)) ? qv::PassResult::Kind::Written
                                                         : qv::PassResult::Kind::WriteFailed)
        << "datagram " << i;
  }
  EXPECT_EQ(writes, expected);
  EXPECT_LT(receives, static_cast<int>(kDatagrams / 2)) << "one receive took one datagram";
  const std::vector<std::uint8_t> out = pty.Read(line.size());
  EXPECT_EQ(std::string(out.begin(), out.end()), line);
}

INSTANTIATE_TEST_SUITE_P(Converters, BatchedReceives, ::testing::ValuesIn(kBatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
