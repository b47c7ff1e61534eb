// Owns one UDP socket and hands over the datagrams that arrive on it, one per call, by polling.
#pragma once

#include <cstdint>

#include "engine/data_block.h"
#include "platform/net.h"
#include "platform/net_batch.h"

class CUdpReceiver {
 public:
  static constexpr std::uint8_t kLibraryUnavailable = 10;
  static constexpr std::uint8_t kReady = 11;
  static constexpr std::int32_t kOpened = 1;
  static constexpr std::int32_t kFailed = -1;

  CUdpReceiver();
  virtual ~CUdpReceiver();
  CUdpReceiver(const CUdpReceiver&) = delete;
  CUdpReceiver& operator=(const CUdpReceiver&) = delete;

  // 1 opened; 10 library unavailable; -1 the socket cannot be bound or its broadcast option set.
  // Mode 'G' opens in broadcast mode. Without a listening address (no family), every local IPv4
  // address; with one, that address, and only what arrives on the interface when one is given.
  std::int32_t Open(std::uint16_t port, char mode, const qv::net::Address& listen = {},
                    std::uint32_t listenInterface = 0);
  bool Close();
  // -1 error; 0 nothing waiting or an empty datagram; otherwise the bytes received.
  std::int32_t Receive(std::uint8_t* buffer, std::uint16_t size, std::int32_t flags);
  // Up to count waiting datagrams at once, each into its own buffer: how many were taken, 0 when
  // nothing waits, -1 on an error. The drops they tell of are seen as Receive sees them.
  std::int32_t ReceiveMany(qv::net::Datagram* datagrams, std::uint32_t count);
  // Receives into the block's storage and sets its length; size 0 means the block's capacity.
  std::int32_t ReceiveBlock(CDataBlock& block, std::uint16_t size);
  // Buffers of at least size bytes, and a receive buffer with room for a burst as far as the system
  // allows; true when both hold at least size.
  bool SetBufferSizes(std::int32_t size);
  // How many datagrams the system dropped on the socket since the last call, for want of room in
  // its receive buffer, as the datagrams received told it; with askNow the system is asked as
  // well, which also finds the drops after the last datagram received. Each is counted once.
  std::uint32_t TakeSystemDrops(bool askNow);
  // Trades sockets, with their drop counts, with another receiver: a running loop moves onto a
  // socket opened beside the one it receives from, which then closes with the other receiver.
  void Swap(CUdpReceiver& other) noexcept;

  // Who sent the datagram received last.
  const qv::net::Address& Sender() const { return m_sender; }

  // The number of live receivers that hold the socket library started.
  static std::int32_t LibraryUsers() { return s_nLibraryUsers; }

  qv::net::SocketHandle m_hSocket = 0;
  std::uint8_t m_nState = kLibraryUnavailable;

 private:
  bool SetBufferSize(qv::net::Option option, std::int32_t request, std::int32_t size);
  void SeeDropCount(std::uint32_t count);

  // The system's drop count for the socket, as last seen and as last taken; both wrap.
  std::uint32_t m_nDropsSeen = 0;
  std::uint32_t m_nDropsTaken = 0;
  qv::net::Address m_sender;

  static std::int32_t s_nLibraryUsers;
};
