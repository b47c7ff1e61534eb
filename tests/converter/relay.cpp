#include "tests/converter/relay.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "engine/product.h"
#include "words/com_port.h"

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

Relay::Relay(CreateBlockAFn createBlockA, CreateBlockBFn createBlockB)
    : m_device("COM" + std::to_string(kCom) + ":", product::kDeviceMap) {
  if (!m_device.IsOpen()) {
    throw std::runtime_error("the device did not open: " +
                             words::ComPortDetail(m_device.Failure()));
  }
  m_port = FreeUdpPort();
  if (m_receiver.Open(m_port, 0) != CUdpReceiver::kOpened) {
    throw std::runtime_error("the receiver did not open");
  }
  m_pass.emplace(m_receiver, m_device, createBlockA, createBlockB);
  m_ownStorage = m_pass->Block().m_pData;
  comdev::testing::SetWriteObserver([this](const std::uint8_t* data, std::uint32_t length) {
    m_written = Bytes(data, data + length);
    return true;
  });
}

Relay::~Relay() { comdev::testing::SetWriteObserver(nullptr); }

void Relay::Received(std::uint32_t) {
  const CDataBlock& block = m_pass->Block();
  m_current.intoOwnStorage = block.m_pData == m_ownStorage && block.m_nStart == 0 &&
                             block.GetCapacity() == ForwardingPass::kBlockSize;
  m_current.lengthBefore = block.GetLength();
}

Relay::Pass Relay::Forward(std::span<const std::uint8_t> datagram) {
  m_current = {};
  m_written.reset();
  m_sender.Send(m_port, datagram);
  // Loopback delivery is quick but not synchronous with sendto; the wait is bounded.
  PassResult result;
  for (int attempt = 0; attempt < 2000; ++attempt) {
    result = m_pass->Run(*this, {});
    if (result.kind != PassResult::Kind::Nothing) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (result.kind == PassResult::Kind::ReceiveFailed) m_current.received = -1;
  if (result.kind == PassResult::Kind::Nothing || result.kind == PassResult::Kind::ReceiveFailed) {
    return m_current;
  }
  m_current.received = static_cast<std::int32_t>(result.received);
  if (result.kind == PassResult::Kind::Written) m_current.written = m_written;
  return m_current;
}

}  // namespace qv::test
