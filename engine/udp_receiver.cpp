#include "engine/udp_receiver.h"

#include <algorithm>

namespace {

constexpr std::uint16_t kLibraryVersion = 0x0101;  // 1.1: major in the low byte, minor in the high
constexpr std::uint32_t kLargestDatagram = 65535;

bool StartLibrary() {
  std::uint16_t granted = 0;
  if (qv::net::Startup(kLibraryVersion, &granted) != 0) return false;
  const auto major = static_cast<std::uint8_t>(granted & 0xFF);
  const auto minor = static_cast<std::uint8_t>(granted >> 8);
  if (major != 1 || minor != major) {
    qv::net::Cleanup();
    return false;
  }
  return true;
}

}  // namespace

std::int32_t CUdpReceiver::s_nLibraryUsers = 0;

CUdpReceiver::CUdpReceiver() {
  if (s_nLibraryUsers != 0 || StartLibrary()) {
    m_nState = kReady;
    ++s_nLibraryUsers;
  }
}

CUdpReceiver::~CUdpReceiver() {
  const bool heldShare = m_nState == kReady;
  if (heldShare) --s_nLibraryUsers;
  Close();
  // The socket is closed before the last user shuts the library down.
  if (heldShare && s_nLibraryUsers == 0) qv::net::Cleanup();
}

std::int32_t CUdpReceiver::Open(std::uint16_t port, char mode) {
  const std::int32_t broadcast = mode == 'G' ? 1 : 0;
  if (m_nState == kLibraryUnavailable) return kLibraryUnavailable;
  m_hSocket = qv::net::OpenUdpSocket();
  if (!qv::net::BindAnyAddress(m_hSocket, port)) return kFailed;
  if (!qv::net::SetOption(m_hSocket, qv::net::Option::Broadcast, broadcast)) return kFailed;
  SetBufferSizes(65536);
  return kOpened;
}

bool CUdpReceiver::Close() {
  if (m_hSocket == 0) return false;
  qv::net::CloseSocket(m_hSocket);
  m_hSocket = 0;
  return true;
}

std::int32_t CUdpReceiver::Receive(std::uint8_t* buffer, std::uint16_t size, std::int32_t flags) {
  // 0 records no socket; it is not a descriptor to read from.
  if (m_hSocket == 0) return -1;
  return qv::net::ReceiveDatagram(m_hSocket, buffer, size, flags);
}

std::int32_t CUdpReceiver::ReceiveBlock(CDataBlock& block, std::uint16_t size) {
  if (size == 0) {
    // The room behind the first valid byte; the start offset is 0 unless a converter moved it.
    const std::uint32_t room =
        block.m_nCapacity > block.m_nStart ? block.m_nCapacity - block.m_nStart : 0;
    size = static_cast<std::uint16_t>(std::min(room, kLargestDatagram));
  }
  const std::int32_t count = Receive(block.GetData(), size, 0);
  // -1 becomes a length no block can hold, so a failed receive keeps the previous length.
  block.Put(nullptr, static_cast<std::uint32_t>(count), 0);
  return count;
}

bool CUdpReceiver::SetBufferSizes(std::int32_t size) {
  const bool receive = SetBufferSize(qv::net::Option::ReceiveBuffer, size);
  const bool send = SetBufferSize(qv::net::Option::SendBuffer, size);
  return receive && send;
}

// The request is for buffers of at least size bytes. Linux reads back twice what was set (kernel
// bookkeeping), and its default receive buffer is larger than 64 KiB already: setting the size
// literally would shrink it and drop datagrams the kernel would have kept. So a larger buffer in
// force is left alone, and the step holds when the buffer in force is at least size.
bool CUdpReceiver::SetBufferSize(qv::net::Option option, std::int32_t size) {
  std::int32_t inForce = 0;
  if (qv::net::GetOption(m_hSocket, option, &inForce) && inForce >= size) return true;
  if (!qv::net::SetOption(m_hSocket, option, size)) return false;
  return qv::net::GetOption(m_hSocket, option, &inForce) && inForce >= size;
}
