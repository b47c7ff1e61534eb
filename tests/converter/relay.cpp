/*
 * Sends datagrams to a receiver over loopback and passes what arrives through the converter step,
 * returning the bytes to be written. One block serves all passes, so Forward restores its record
 * first, then receives, notes the block's state and converts.
 */
#include "tests/converter/relay.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace qv::test {

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string hex;
  for (const std::uint8_t byte : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

Relay::Relay(CreateBlockAFn createBlockA, CreateBlockBFn createBlockB) {
  m_block.Allocate(65536, 0);
  // Taken after Allocate, which replaces the block's first storage; Forward compares against this
  // pointer.
  m_ownStorage = m_block.m_pData;
  m_port = FreeUdpPort();
  if (m_receiver.Open(m_port, 0) != CUdpReceiver::kOpened) {
    throw std::runtime_error("the receiver did not open");
  }
  m_step.emplace(m_block, createBlockA, createBlockB);
}

Relay::Pass Relay::Forward(std::span<const std::uint8_t> datagram) {
  Pass pass;
  m_step->RestoreRecord();
  m_sender.Send(m_port, datagram);
  // Loopback delivery is quick but not synchronous with sendto; the wait is bounded.
  for (int attempt = 0; attempt < 2000 && pass.received == 0; ++attempt) {
    pass.received = m_receiver.ReceiveBlock(m_block, 0);
    if (pass.received == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (pass.received <= 0) return pass;
  pass.intoOwnStorage =
      m_block.m_pData == m_ownStorage && m_block.m_nStart == 0 && m_block.GetCapacity() == 65536;
  // Read before Convert, which may change the length.
  pass.lengthBefore = m_block.GetLength();
  const WriteRange range = m_step->Convert();
  if (range.write) pass.written = Bytes(range.data, range.data + range.length);
  return pass;
}

}  // namespace qv::test
