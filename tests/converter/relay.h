// The forwarding loop's road for datagrams, without the dialog: the loop's own pass, from a real
// UDP receiver on 127.0.0.1 to a pseudo-terminal as the COM device, whose writes are watched.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/converter.h"
#include "engine/data_block.h"
#include "engine/forwarding_pass.h"
#include "engine/udp_receiver.h"
#include "platform/comdev.h"
#include "tests/support/pty.h"
#include "tests/support/udp_sender.h"

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text);
std::string Hex(std::span<const std::uint8_t> bytes);

class Relay : private PassHost {
 public:
  struct Pass {
    std::int32_t received = 0;       // what ReceiveBlock returned
    bool intoOwnStorage = false;     // received into the run's storage, start offset 0
    std::uint32_t lengthBefore = 0;  // the block's length handed to the converter step
    std::optional<Bytes> written;    // nullopt: nothing written for this datagram
  };

  Relay(CreateBlockAFn createBlockA, CreateBlockBFn createBlockB);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // One pass of the loop for one datagram sent to the receiver.
  Pass Forward(std::span<const std::uint8_t> datagram);
  // Puts the run's storage back as ending the run's converter step does (the pass does so when
  // the Relay goes, before its block is freed), leaving the block to be looked at.
  void EndRun() { m_pass->RestoreRecord(); }

  CDataBlock& Block() { return m_pass->Block(); }
  const std::uint8_t* OwnStorage() const { return m_ownStorage; }

 private:
  static constexpr unsigned kCom = 5;

  // What the pass found in the block before its converter step.
  void Received(std::uint32_t) override;

  Pty m_line;
  DeviceMap m_map{kCom, m_line.DevicePath()};
  comdev::Device m_device;
  CUdpReceiver m_receiver;
  UdpSender m_sender;
  std::uint16_t m_port = 0;
  std::optional<ForwardingPass> m_pass;
  std::uint8_t* m_ownStorage = nullptr;
  Pass m_current;
  std::optional<Bytes> m_written;
};

}  // namespace qv::test
