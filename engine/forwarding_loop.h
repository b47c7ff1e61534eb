// The forwarding loop: from "Start Loop" to "End Loop", every datagram received, converted and
// written to the COM device, inside the command handler on the one user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/converter.h"

namespace qv {

// What the loop needs of the dialog it runs in.
class LoopHost {
 public:
  virtual bool ReadControls() = 0;    // controls into fields; false when a port field is refused
  virtual void Refresh() = 0;         // fields into controls
  virtual void PumpMessage() = 0;  // dispatches at most one waiting command, never waits
  virtual void ShowMessage(const std::string& text) = 0;  // modal box, OK only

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

// One run of "Start Loop": returns when the loop has ended, or at once when a field is refused,
// a loop already runs, or the device or the socket does not open. Every path out leaves the
// device and socket closed and the idle flag set.
void RunForwardingLoop(LoopHost& host, const LoopFields& fields);

// The status line after a datagram: exact bytes up to 10240 in all, whole kilobytes above; once
// datagrams of this loop were lost, how many follows (", 2 lost"), short enough for the status
// control to hold it beside the largest counts.
void FormatReceived(double receivedKB, std::uint32_t lost, std::string& status);
// The status line once the loop has ended: "Not Active.", followed by how many datagrams of the
// loop were lost when any was (", 1 lost"), so an abandoned write stays on the screen.
void FormatEnded(std::uint32_t lost, std::string& status);

}  // namespace qv
