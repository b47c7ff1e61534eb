#include "engine/forwarding_loop.h"

#include <cstdio>

#include "engine/data_block.h"
#include "engine/udp_receiver.h"
#include "platform/comdev.h"

namespace qv {
namespace {

constexpr std::uint32_t kInitialBlockSize = 1280;
constexpr std::uint32_t kBlockSize = 65536;
constexpr double kKilobytesPerByte = 0.0009765625;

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

void RunPasses(LoopHost& host, const LoopFields& fields, CDataBlock& block,
               CUdpReceiver& receiver, comdev::Device& device) {
  ConverterStep converter(block, fields.createBlockA, fields.createBlockB);
  while (!fields.idle) {
    host.PumpMessage();
    converter.RestoreRecord();
    const std::int32_t received = receiver.ReceiveBlock(block, 0);
    if (received == 0) continue;
    if (received < 0) {
      host.ShowMessage("SOCKET ERROR.");
      fields.idle = true;
      continue;
    }
    // Counted as received, before any conversion.
    fields.receivedKB += block.GetLength() * kKilobytesPerByte;
    FormatReceived(fields.receivedKB, fields.status);
    const WriteRange out = converter.Convert();
    if (out.write && !device.Write(out.data, out.length)) fields.status = "Failed to send.";
    host.Refresh();
  }
}

}  // namespace

void FormatReceived(double receivedKB, std::string& status) {
  char text[32];
  if (receivedKB > 10.0) {
    std::snprintf(text, sizeof text, "%d KB", static_cast<int>(receivedKB));
  } else {
    std::snprintf(text, sizeof text, "%d bytes", static_cast<int>(receivedKB * 1024));
  }
  status = text;
}

void RunForwardingLoop(LoopHost& host, const LoopFields& fields) {
  CDataBlock block(kInitialBlockSize);
  CUdpReceiver receiver;
  host.ReadControls();
  if (!fields.idle) {
    host.ShowMessage("Loop already in progress !");
    return;
  }
  char name[32];
  std::snprintf(name, sizeof name, "COM%d:", static_cast<int>(fields.comPort));
  comdev::Device device(name);
  if (!device.IsOpen()) {
    char text[64];
    std::snprintf(text, sizeof text, "Can't open COM port. (error = %d)\n", device.Error());
    host.ShowMessage(text);
    return;
  }
  const char mode = fields.broadcast == 0 ? '\0' : 'G';
  if (receiver.Open(static_cast<std::uint16_t>(fields.listenPort & 0xFFFF), mode) ==
      CUdpReceiver::kOpened) {
    IdleOnExit idleOnExit(fields.idle);
    fields.receivedKB = 0.0;
    fields.idle = false;
    block.Allocate(kBlockSize, 0);
    fields.status = "No data yet.";
    host.Refresh();
    RunPasses(host, fields, block, receiver, device);
  } else {
    host.ShowMessage("Can't create UDP socket.\n");
  }
  fields.status = "Not Active.";
  host.Refresh();
  device.Close();
  receiver.Close();
}

}  // namespace qv
