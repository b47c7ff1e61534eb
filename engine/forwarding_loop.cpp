#include "engine/forwarding_loop.h"

#include "engine/forwarding_pass.h"
#include "engine/product.h"
#include "engine/udp_receiver.h"
#include "platform/comdev.h"
#include "platform/net.h"
#include "platform/port_use.h"

namespace qv {
namespace {

// How many passes without a datagram go by between two looks at whether the line hung up: a look
// costs as much as the pass's own receive, and a few milliseconds' notice is enough.
constexpr std::uint32_t kIdlePassesPerHangUpCheck = 4096;

// Sets the idle flag when a started loop is left by any path, the out-of-memory exception included.
class IdleOnExit {
 public:
  explicit IdleOnExit(bool& idle) : m_idle(idle) {}
  ~IdleOnExit() { m_idle = true; }
  IdleOnExit(const IdleOnExit&) = delete;
  IdleOnExit& operator=(const IdleOnExit&) = delete;

 private:
  bool& m_idle;
};

// Whether a run holds its device, from the open to the close, its loop ending or not. Handlers
// run nested in a run (its pump, the boxes it shows), and a "Start Loop" among them must not take
// a second line while the first is still held.
bool g_lineHeld = false;

class LineHeld {
 public:
  LineHeld() { g_lineHeld = true; }
  ~LineHeld() { g_lineHeld = false; }
  LineHeld(const LineHeld&) = delete;
  LineHeld& operator=(const LineHeld&) = delete;
};

// Runs passes until the loop ends.
void RunPasses(LoopHost& host, bool& idle, ForwardingPass& pass, comdev::Device& device) {
  // While a write waits for a line that does not drain, the dialog goes on dispatching its
  // commands, one per wait as a pass does; ending the loop abandons the write. A loop already
  // ending (End Loop came at the start of this pass) dispatches nothing more: a "Start Loop" run
  // now would find the line still held.
  const comdev::KeepWaiting keepWaiting = [&host, &idle] {
    if (idle) return false;
    host.PumpMessage();
    return !idle;
  };
  std::uint32_t idlePasses = 0;
  while (!idle) {
    host.PumpMessage();
    const PassResult result = pass.Run(host, keepWaiting);
    if (result.kind == PassResult::Kind::Nothing) {
      if (result.systemDropped != 0) host.Passed(result);
      // A line that goes away while no datagram comes is given up then, not on the next write,
      // so that the device can come back under its name.
      if (++idlePasses % kIdlePassesPerHangUpCheck == 0 && device.HungUp()) {
        GiveUpLine(host, device);
      }
      host.Idle();
      continue;
    }
    host.Passed(result);
    if (result.kind == PassResult::Kind::ReceiveFailed) idle = true;
  }
  pass.TakeLastDrops(host);
}

}  // namespace

void RunForwardingLoop(LoopHost& host, bool& idle) {
  CUdpReceiver receiver;
  // A refused setting starts nothing: its warning box is the whole answer.
  const std::optional<LoopSettings> settings = host.ReadSettings();
  if (!settings) return;
  if (!idle || g_lineHeld) {
    host.StartFailed({});
    return;
  }
  comdev::Device device(settings->device, product::kDeviceMap,
                        settings->readLine ? comdev::Access::ReadWrite : comdev::Access::Write);
  if (!device.IsOpen()) {
    host.StartFailed({StartFailure::Kind::ComPort, device.Error(), device.Failure(), 0, {}});
    return;
  }
  const LineHeld lineHeld;
  const char mode = settings->broadcast ? 'G' : '\0';
  if (const std::int32_t opened =
          receiver.Open(settings->port, mode, settings->listen, settings->listenInterface);
      opened == CUdpReceiver::kOpened) {
    IdleOnExit idleOnExit(idle);
    idle = false;
    ForwardingPass pass(receiver, device, settings->createBlockA, settings->createBlockB,
                        settings->receiveSlots);
    host.LoopStarted(receiver, device);
    host.PassReady(pass);
    RunPasses(host, idle, pass, device);
    host.LoopEnded();
  } else {
    // Released before the host is told, as it may show a box that needs the very descriptors
    // they hold (none are left when the socket failed for want of them), so the port is never
    // held behind a box.
    const int error = opened == CUdpReceiver::kLibraryUnavailable ? 0 : net::LastError();
    device.Close();
    receiver.Close();
    StartFailure failure;
    failure.kind = StartFailure::Kind::UdpSocket;
    failure.error = error;
    failure.port = settings->port;
    failure.portUse = net::FindPortUse(settings->port, error);
    host.StartFailed(failure);
  }
  device.Close();
  receiver.Close();
}

}  // namespace qv
