// The forwarding loop: from "Start Loop" to "End Loop", every datagram received, converted and
// written to the COM device, inside the command handler on the one user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/converter.h"
#include "engine/udp_receiver.h"
#include "platform/comdev.h"

namespace qv {

// What the loop needs of the dialog it runs in.
class LoopHost {
 public:
  virtual bool ReadControls() = 0;    // controls into fields; false when a port field is refused
  virtual void Refresh() = 0;         // fields into controls
  virtual void PumpMessage() = 0;  // dispatches at most one waiting command, never waits
  virtual void ShowMessage(const std::string& text) = 0;  // modal box, OK only
  // The device the loop opens: the dialog's is "COMn:" with its COM number.
  virtual std::string DeviceName(std::uint32_t comPort);
  // Told once the device and the socket are open, before the first pass.
  virtual void LoopStarted(CUdpReceiver&, comdev::Device&) {}
  // After a pass that found no datagram: a host without a window to keep alive may wait here for
  // the next one; the dialog's loop never waits.
  virtual void Idle() {}
  // Each datagram as it is counted, with its bytes as received, and after its write the bytes
  // handed to the device and whether they all went out.
  virtual void Received(std::uint32_t) {}
  virtual void Written(std::uint32_t, bool) {}
  // Datagrams the system dropped before the loop could take them (its receive buffer was full),
  // told as the loop learns of them, at the latest when it ends.
  virtual void SystemDropped(std::uint32_t) {}
  // The line went away (it hung up, or a write found it gone) and is closed, so that the device
  // can come back under its name.
  virtual void LineGone() {}
  // The line that went away is open again under its name: true when it is usable as it is, false
  // when it refuses what the host needs of it; it is then closed again and stays away.
  virtual bool LineBack(comdev::Device&) { return true; }

 protected:
  ~LoopHost() = default;
};

// The dialog's fields the loop reads and writes.
struct LoopFields {
  std::string& status;
  std::uint32_t& comPort;
  std::uint32_t& listenPort;
  std::int32_t& broadcast;
  bool& idle;
  double& receivedKB;
  const CreateBlockAFn& createBlockA;
  const CreateBlockBFn& createBlockB;
};

// The loop's fields kept by a host that has no dialog to keep them.
struct OwnedLoopFields {
  std::string status;
  std::uint32_t comPort = 0;
  std::uint32_t listenPort = 0;
  std::int32_t broadcast = 0;
  bool idle = true;
  double receivedKB = 0.0;
  CreateBlockAFn createBlockA = nullptr;
  CreateBlockBFn createBlockB = nullptr;

  LoopFields Fields() {
    return {status, comPort, listenPort, broadcast, idle, receivedKB, createBlockA, createBlockB};
  }
};

// One run of "Start Loop": returns when the loop has ended, or at once when a field is refused,
// a loop already runs, or the device or the socket does not open. Every path out leaves the
// device and socket closed and the idle flag set.
void RunForwardingLoop(LoopHost& host, const LoopFields& fields);

// Closes a line that went away and tells the host.
void GiveUpLine(LoopHost& host, comdev::Device& device);
// Opens a line that went away again under its name and lets the host make it usable: true when
// it is back.
bool TakeLineBack(LoopHost& host, comdev::Device& device);

// The status line after a datagram: exact bytes up to 10240 in all, whole kilobytes above; once
// datagrams of this loop were lost (not written, or dropped by the system), how many follows
// (", 2 lost"), short enough for the status control to hold it beside the largest counts.
void FormatReceived(double receivedKB, std::uint64_t lost, std::string& status);
// The status line once the loop has ended: "Not Active.", followed by how many datagrams of the
// loop were lost when any was (", 1 lost"), so an abandoned write stays on the screen.
void FormatEnded(std::uint64_t lost, std::string& status);

}  // namespace qv
