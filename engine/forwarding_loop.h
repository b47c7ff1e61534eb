// The forwarding loop: from "Start Loop" to "End Loop", every datagram received, converted and
// written to the COM device, inside the command handler on the one user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/forwarding_pass.h"
#include "engine/loop_settings.h"
#include "engine/udp_receiver.h"
#include "platform/comdev.h"
#include "platform/port_use.h"

namespace qv {

// Why a run did not start.
struct StartFailure {
  enum class Kind : std::uint8_t {
    AlreadyRunning,  // a loop runs, or a run still holds its line
    ComPort,         // the device did not open
    UdpSocket,       // the socket did not open
  };
  Kind kind = Kind::AlreadyRunning;
  // The system's error code: the device's (comdev::Device::Error) or the socket library's; 0
  // when the socket library itself is not available.
  int error = 0;
  // ComPort: what the name led to and why it did not open, as the device found it (the hosts word
  // it, words/com_port.h).
  comdev::OpenFailure device;
  std::uint16_t port = 0;  // UdpSocket
  // UdpSocket: who may use the port and who holds it, as the system tells.
  net::PortUse portUse;
};

// What the loop needs of its host, and what it tells it. The host words it all.
class LoopHost : public PassHost {
 public:
  // The settings of this run, read from the host's controls; nothing when one is refused.
  virtual std::optional<LoopSettings> ReadSettings() = 0;
  virtual void PumpMessage() = 0;  // dispatches at most one waiting command, never waits
  // A run that did not start; the device and the socket are closed again when it is told.
  virtual void StartFailed(const StartFailure& failure) = 0;
  // Once the device and the socket are open, before the first pass.
  virtual void LoopStarted(CUdpReceiver&, comdev::Device&) {}
  // Then the pass the loop runs: a host may change its converter between passes, and look at its
  // block as a pass tells what it received and wrote.
  virtual void PassReady(ForwardingPass&) {}
  // After each pass with a datagram, a receive failure or drops learnt of; a receive failure
  // ends the loop once told.
  virtual void Passed(const PassResult&) {}
  // After a pass that found no datagram: a host without a window to keep alive may wait here for
  // the next one; the dialog's loop never waits.
  virtual void Idle() {}
  // Once a started loop has ended, its last drops told.
  virtual void LoopEnded() {}

 protected:
  ~LoopHost() = default;
};

// One run of "Start Loop": returns when the loop has ended, or at once when a setting is refused,
// a loop already runs, or the device or the socket does not open. idle is the host's flag that
// ends the loop: false while it runs. Every path out leaves the device and socket closed and the
// idle flag set.
void RunForwardingLoop(LoopHost& host, bool& idle);

}  // namespace qv
