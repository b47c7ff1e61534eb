// The forwarding loop run in a window-free dialog: datagrams over loopback UDP, the COM device a
// pseudo-terminal, and a script of steps run on the loop's passes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "engine/forwarding_loop.h"
#include "tests/support/pty.h"
#include "tests/support/scripted_host.h"
#include "tests/support/udp_sender.h"

namespace qv::test::loop {

using qv::test::ScriptedHost;
using Bytes = std::vector<std::uint8_t>;
using Step = std::function<bool(ScriptedHost&)>;  // true when done; the next step runs next pass

inline constexpr unsigned kCom = 3;

inline ScriptedHost::Script Sequence(std::vector<Step> steps) {
  auto state = std::make_shared<std::pair<std::vector<Step>, std::size_t>>(std::move(steps), 0);
  return [state](ScriptedHost& host) {
    auto& [list, next] = *state;
    if (next < list.size() && list[next](host)) ++next;
  };
}

inline Bytes Pattern(std::size_t size, std::uint8_t first = 0) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

class ForwardingLoop : public ::testing::Test {
 public:
  void SetUp() override {
    host.comPort = kCom;
    host.listenPort = port;
  }
  void TearDown() override { EXPECT_FALSE(host.watchdogFired); }

  Step Send(Bytes bytes) {
    return [this, bytes](ScriptedHost&) {
      sender.Send(port, bytes);
      return true;
    };
  }
  // Waits, reading the line as it goes, until total bytes have come out of it.
  Step AwaitOutput(std::size_t total) {
    return [this, total](ScriptedHost&) {
      const Bytes more = pty.Drain(std::chrono::milliseconds(0));
      output.insert(output.end(), more.begin(), more.end());
      return output.size() >= total;
    };
  }
  Step AwaitReceived(double bytes) {
    return [bytes](ScriptedHost& h) { return h.receivedKB * 1024 >= bytes; };
  }
  static Step End() {
    return [](ScriptedHost& h) {
      h.idle = true;
      return true;
    };
  }

  qv::test::Pty pty;
  qv::test::DeviceMap map{kCom, pty.DevicePath()};
  std::uint16_t port = qv::test::FreeUdpPort();
  qv::test::UdpSender sender;
  ScriptedHost host;
  Bytes output;
};

}  // namespace qv::test::loop
