// The forwarding loop's road for datagrams, without the dialog: a real UDP receiver on 127.0.0.1,
// the run's 65536-byte block and the converter step, called in the loop's order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/converter.h"
#include "engine/data_block.h"
#include "engine/udp_receiver.h"
#include "tests/support/udp_sender.h"

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text);
std::string Hex(std::span<const std::uint8_t> bytes);

class Relay {
 public:
  struct Pass {
    std::int32_t received = 0;       // what ReceiveBlock returned
    bool intoOwnStorage = false;     // received into the run's storage, start offset 0
    std::uint32_t lengthBefore = 0;  // the block's length handed to the converter step
    std::optional<Bytes> written;    // nullopt: nothing written for this datagram
  };

  Relay(CreateBlockAFn createBlockA, CreateBlockBFn createBlockB);
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // One pass of the loop for one datagram sent to the receiver.
  Pass Forward(std::span<const std::uint8_t> datagram);
  // Ends the run as the loop does: the converter step goes first, then the block with the Relay.
  void EndRun() { m_step.reset(); }

  CDataBlock& Block() { return m_block; }
  const std::uint8_t* OwnStorage() const { return m_ownStorage; }

 private:
  CDataBlock m_block{1280};
  std::uint8_t* m_ownStorage = nullptr;
  CUdpReceiver m_receiver;
  UdpSender m_sender;
  std::uint16_t m_port = 0;
  std::optional<ConverterStep> m_step;
};

}  // namespace qv::test
