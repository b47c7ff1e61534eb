#include "engine/udp_receiver.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint16_t kLibraryVersion = 0x0101;  // 1.1: major in the low byte, minor in the high
constexpr std::uint32_t kLargestDatagram = 65535;
constexpr std::int32_t kBufferSize = 65536;
// Datagrams wait in the receive buffer whenever the loop is off its processor or held by a modal
// box, and a sender can put a burst of hundreds of them on the wire in a few milliseconds: the
// relay benchmark's burst of 200 of the largest datagrams fits whole in a buffer asked for with
// this much, and half of one of 2,000 datagrams of 8 KiB. Linux cuts the request down to
// net.core.rmem_max (208 KiB unless an administrator raised it) and grants twice what it allows,
// for its bookkeeping; Windows Sockets grant it as asked. The memory is taken only while
// datagrams wait.
constexpr std::int32_t kBurstRoom = 8 << 20;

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

std::int32_t CUdpReceiver::Open(std::uint16_t port, char mode, const qv::net::Address& listen,
                                std::uint32_t listenInterface) {
  const std::int32_t broadcast = mode == 'G' ? 1 : 0;
  if (m_nState == kLibraryUnavailable) return kLibraryUnavailable;
  m_nDropsSeen = m_nDropsTaken = 0;
  if (listen.family == qv::net::Address::Family::None) {
    m_hSocket = qv::net::OpenUdpSocket();
    if (!qv::net::BindAnyAddress(m_hSocket, port)) return kFailed;
  } else {
    qv::net::Address address = listen;
    address.port = port;
    m_hSocket = qv::net::OpenUdpSocket(listen.family);
    if (listenInterface != 0 && !qv::net::BindToInterface(m_hSocket, listenInterface)) {
      return kFailed;
    }
    if (!qv::net::BindAddress(m_hSocket, address)) return kFailed;
  }
  if (!qv::net::SetOption(m_hSocket, qv::net::Option::Broadcast, broadcast)) return kFailed;
  SetBufferSizes(kBufferSize);
  qv::net::AskForDropCounts(m_hSocket);
  return kOpened;
}

void CUdpReceiver::Swap(CUdpReceiver& other) noexcept {
  std::swap(m_hSocket, other.m_hSocket);
  std::swap(m_nState, other.m_nState);
  std::swap(m_nDropsSeen, other.m_nDropsSeen);
  std::swap(m_nDropsTaken, other.m_nDropsTaken);
  std::swap(m_sender, other.m_sender);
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
  std::uint32_t dropped = m_nDropsSeen;
  const std::int32_t count =
      qv::net::ReceiveDatagram(m_hSocket, buffer, size, flags, &dropped, &m_sender);
  SeeDropCount(dropped);
  return count;
}

std::int32_t CUdpReceiver::ReceiveMany(qv::net::Datagram* datagrams, std::uint32_t count) {
  if (m_hSocket == 0) return -1;
  std::uint32_t dropped = m_nDropsSeen;
  const std::int32_t received = qv::net::ReceiveDatagrams(m_hSocket, datagrams, count, &dropped);
  SeeDropCount(dropped);
  return received;
}

std::uint32_t CUdpReceiver::TakeSystemDrops(bool askNow) {
  if (std::uint32_t now = 0; askNow && m_hSocket != 0 && qv::net::DroppedCount(m_hSocket, &now)) {
    SeeDropCount(now);
  }
  const std::uint32_t taken = m_nDropsSeen - m_nDropsTaken;
  m_nDropsTaken = m_nDropsSeen;
  return taken;
}

// A datagram tells the count as it stood when the datagram arrived, which can be older than one
// the system gave when asked: the count only ever moves on.
void CUdpReceiver::SeeDropCount(std::uint32_t count) {
  if (static_cast<std::int32_t>(count - m_nDropsSeen) > 0) m_nDropsSeen = count;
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

// Both buffers hold at least size bytes, and the receive buffer is asked for room for a burst
// too, as much as the system grants of it.
bool CUdpReceiver::SetBufferSizes(std::int32_t size) {
  const bool receive =
      SetBufferSize(qv::net::Option::ReceiveBuffer, std::max(size, kBurstRoom), size);
  const bool send = SetBufferSize(qv::net::Option::SendBuffer, size, size);
  return receive && send;
}

// Asks for a buffer of request bytes, and holds when the buffer in force, read back, is at least
// size. Linux reads back twice what was set (kernel bookkeeping), and its default buffers are
// larger than 64 KiB already: setting a size literally could shrink one and drop datagrams the
// kernel would have kept. So a buffer at least as large as the request is left alone, and one the
// system granted less of than the request is kept as granted.
bool CUdpReceiver::SetBufferSize(qv::net::Option option, std::int32_t request, std::int32_t size) {
  std::int32_t inForce = 0;
  if (qv::net::GetOption(m_hSocket, option, &inForce) && inForce >= request) return true;
  if (!qv::net::SetOption(m_hSocket, option, request)) return false;
  return qv::net::GetOption(m_hSocket, option, &inForce) && inForce >= size;
}
