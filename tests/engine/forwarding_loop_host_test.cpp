// What the loop tells a host without a window: the device it opens, its start, each datagram as
// received and as written, and the passes that found nothing, where such a host waits.
#include <string>
#include <vector>

#include "tests/engine/forwarding_loop_fixture.h"

namespace qv::test::loop {
namespace {

class TellingHost : public ScriptedHost {
 public:
  std::string device;  // empty: the dialog's "COMn:"
  std::vector<std::string> told;

  std::string DeviceName(std::uint32_t comPort) override {
    return device.empty() ? ScriptedHost::DeviceName(comPort) : device;
  }
  void LoopStarted(CUdpReceiver& receiver, comdev::Device& opened) override {
    told.push_back(opened.IsOpen() ? "started" : "started closed");
    ScriptedHost::LoopStarted(receiver, opened);
  }
  void Idle() override {
    if (told.empty() || told.back() != "idle") told.push_back("idle");
  }
  void Received(std::uint32_t bytes) override {
    told.push_back("received " + std::to_string(bytes));
    ScriptedHost::Received(bytes);
  }
  void Passed(const PassResult& result) override {
    if (result.kind == PassResult::Kind::Written || result.kind == PassResult::Kind::WriteFailed) {
      told.push_back("written " + std::to_string(result.written) +
                     (result.kind == PassResult::Kind::Written ? "" : " not sent"));
    }
    ScriptedHost::Passed(result);
  }
};

class LoopHostCalls : public ForwardingLoop {
 public:
  void Run(TellingHost& telling) {
    telling.comPort = kCom;
    telling.listenPort = port;
    telling.onPump = Sequence({AwaitIdle(telling), Send(Pattern(3)), AwaitOutput(3),
                               Send(Pattern(5)), AwaitOutput(8), AwaitIdle(telling), End()});
    telling.Run();
    EXPECT_FALSE(telling.watchdogFired);
  }
  // Waits for a pass that found nothing.
  static Step AwaitIdle(TellingHost& telling) {
    return [&telling](ScriptedHost&) {
      return !telling.told.empty() && telling.told.back() == "idle";
    };
  }
};

TEST_F(LoopHostCalls, EachDatagramReceivedThenWrittenAndIdleOnlyBetween) {
  TellingHost telling;
  Run(telling);
  EXPECT_EQ(telling.told, (std::vector<std::string>{"started", "idle", "received 3", "written 3",
                                                    "idle", "received 5", "written 5", "idle"}));
  Bytes expected = Pattern(3);
  const Bytes second = Pattern(5);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(output, expected);
}

TEST_F(LoopHostCalls, TheHostNamesTheDevice) {
  TellingHost telling;
  const DeviceMap elsewhere(kCom, "/dev/qv-no-such-line");
  telling.device = pty.DevicePath();
  Run(telling);
  EXPECT_EQ(output.size(), 8u);
}

}  // namespace
}  // namespace qv::test::loop
