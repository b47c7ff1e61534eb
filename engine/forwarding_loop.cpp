#include "engine/forwarding_loop.h"

#include <cinttypes>
#include <cstdio>

#include "engine/data_block.h"
#include "engine/product.h"
#include "engine/udp_receiver.h"
#include "platform/comdev.h"
#include "platform/net.h"
#include "words/com_port.h"

namespace qv {
namespace {

constexpr std::uint32_t kInitialBlockSize = 1280;
constexpr std::uint32_t kBlockSize = 65536;
constexpr double kKilobytesPerByte = 1.0 / 1024;
constexpr const char* kFailedToSend = "Failed to send.";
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

// The datagrams the system dropped that the receiver learnt of, told to the host.
std::uint32_t TakeSystemDrops(LoopHost& host, CUdpReceiver& receiver, bool askNow) {
  const std::uint32_t dropped = receiver.TakeSystemDrops(askNow);
  if (dropped != 0) host.SystemDropped(dropped);
  return dropped;
}

// One write of the datagram. A line found gone is closed; when its device is there again (an
// adapter plugged back in), the datagram goes out on it, so none is lost while the device is.
bool WriteOut(LoopHost& host, comdev::Device& device, const WriteRange& out,
              const comdev::KeepWaiting& keepWaiting) {
  if (device.IsOpen()) {
    if (device.Write(out.data, out.length, keepWaiting)) return true;
    if (!device.LineGone()) return false;
    GiveUpLine(host, device);
  }
  if (!TakeLineBack(host, device)) return false;
  if (device.Write(out.data, out.length, keepWaiting)) return true;
  if (device.LineGone()) GiveUpLine(host, device);
  return false;
}

// Runs passes until the loop ends; returns how many datagrams were lost.
std::uint64_t RunPasses(LoopHost& host, const LoopFields& fields, CDataBlock& block,
                        CUdpReceiver& receiver, comdev::Device& device) {
  ConverterStep converter(block, fields.createBlockA, fields.createBlockB);
  // While a write waits for a line that does not drain, the dialog goes on dispatching its
  // commands, one per wait as a pass does; ending the loop abandons the write. A loop already
  // ending (End Loop came at the start of this pass) dispatches nothing more: a "Start Loop" run
  // now would find the line still held.
  const comdev::KeepWaiting keepWaiting = [&host, &idle = fields.idle] {
    if (idle) return false;
    host.PumpMessage();
    return !idle;
  };
  host.LoopStarted(receiver, device);
  std::uint64_t lost = 0;
  bool takenSinceAsked = false;
  std::uint32_t idlePasses = 0;
  while (!fields.idle) {
    host.PumpMessage();
    converter.RestoreRecord();
    const std::int32_t received = receiver.ReceiveBlock(block, 0);
    // A datagram tells of the drops before it; those after the last of a burst are asked for
    // once the receive buffer is empty again, and shown then unless a failed write is.
    const bool emptied = received == 0 && takenSinceAsked;
    takenSinceAsked = received != 0;
    if (const std::uint32_t dropped = TakeSystemDrops(host, receiver, emptied); dropped != 0) {
      lost += dropped;
      if (emptied && fields.status != kFailedToSend) {
        FormatReceived(fields.receivedKB, lost, fields.status);
        host.Refresh();
      }
    }
    if (received == 0) {
      // A line that goes away while no datagram comes is given up then, not on the next write,
      // so that the device can come back under its name.
      if (++idlePasses % kIdlePassesPerHangUpCheck == 0 && device.HungUp()) {
        GiveUpLine(host, device);
      }
      host.Idle();
      continue;
    }
    if (received < 0) {
      host.ShowMessage("SOCKET ERROR.");
      fields.idle = true;
      continue;
    }
    // Counted as received, before any conversion, whatever lock a converter keeps on the record.
    fields.receivedKB += received * kKilobytesPerByte;
    host.Received(static_cast<std::uint32_t>(received));
    FormatReceived(fields.receivedKB, lost, fields.status);
    const WriteRange out = converter.Convert();
    const bool sent = out.write && WriteOut(host, device, out, keepWaiting);
    host.Written(out.length, sent);
    if (!sent) {
      // The count of lost datagrams stays on the status line from the next datagram on and
      // after the loop has ended, so a lost one cannot pass for success.
      ++lost;
      fields.status = kFailedToSend;
    }
    host.Refresh();
  }
  return lost + TakeSystemDrops(host, receiver, true);
}

// ", 2 lost" once datagrams of this loop were lost; nothing while none was.
void AppendLost(std::uint64_t lost, std::string& status) {
  if (lost == 0) return;
  char text[32];
  std::snprintf(text, sizeof text, ", %" PRIu64 " lost", lost);
  status += text;
}

std::string ComOpenFailure(const comdev::Device& device) {
  char text[64];
  std::snprintf(text, sizeof text, "Can't open COM port. (error = %d)\n", device.Error());
  return text + words::ComPortDetail(device.Failure());
}

std::string SocketFailure(std::int32_t opened, std::uint16_t port) {
  const std::string reason = opened == CUdpReceiver::kLibraryUnavailable
                                 ? "the socket library is not available"
                                 : net::ErrorText(net::LastError());
  return "Can't create UDP socket.\nUDP port " + std::to_string(port) + ": " + reason;
}

}  // namespace

void FormatReceived(double receivedKB, std::uint64_t lost, std::string& status) {
  char text[32];
  // 64 bits: a long loop passes 2^31 kilobytes.
  if (receivedKB > 10.0) {
    std::snprintf(text, sizeof text, "%" PRId64 " KB", static_cast<std::int64_t>(receivedKB));
  } else {
    std::snprintf(text, sizeof text, "%d bytes", static_cast<int>(receivedKB * 1024));
  }
  status = text;
  AppendLost(lost, status);
}

void FormatEnded(std::uint64_t lost, std::string& status) {
  status = "Not Active.";
  AppendLost(lost, status);
}

void GiveUpLine(LoopHost& host, comdev::Device& device) {
  device.Close();
  host.LineGone();
}

bool TakeLineBack(LoopHost& host, comdev::Device& device) {
  if (!device.Reopen()) return false;
  if (host.LineBack(device)) return true;
  device.Close();
  return false;
}

std::string LoopHost::DeviceName(std::uint32_t comPort) {
  char name[32];
  std::snprintf(name, sizeof name, "COM%d:", static_cast<int>(comPort));
  return name;
}

void RunForwardingLoop(LoopHost& host, const LoopFields& fields) {
  CDataBlock block(kInitialBlockSize);
  CUdpReceiver receiver;
  // A refused field starts nothing: its warning box is the whole answer.
  if (!host.ReadControls()) return;
  if (!fields.idle || g_lineHeld) {
    host.ShowMessage("Loop already in progress !");
    return;
  }
  comdev::Device device(host.DeviceName(fields.comPort), product::kDeviceMap);
  if (!device.IsOpen()) {
    host.ShowMessage(ComOpenFailure(device));
    return;
  }
  const LineHeld lineHeld;
  const char mode = fields.broadcast == 0 ? '\0' : 'G';
  const auto port = static_cast<std::uint16_t>(fields.listenPort & 0xFFFF);
  std::uint64_t lost = 0;
  if (const std::int32_t opened = receiver.Open(port, mode); opened == CUdpReceiver::kOpened) {
    IdleOnExit idleOnExit(fields.idle);
    fields.receivedKB = 0.0;
    fields.idle = false;
    block.Allocate(kBlockSize, 0);
    fields.status = "No data yet.";
    host.Refresh();
    lost = RunPasses(host, fields, block, receiver, device);
  } else {
    // Released before the box, which may need the very descriptors they hold (none are left
    // when the socket failed for want of them), so the port is never held behind a box.
    const std::string failure = SocketFailure(opened, port);
    device.Close();
    receiver.Close();
    host.ShowMessage(failure);
  }
  FormatEnded(lost, fields.status);
  host.Refresh();
  device.Close();
  receiver.Close();
}

}  // namespace qv
