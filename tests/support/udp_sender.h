// Sends datagrams to 127.0.0.1 from a socket of its own.
#pragma once

#include <cstdint>
#include <span>

namespace qv::test {

class UdpSender {
 public:
  UdpSender();
  ~UdpSender();
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;

  void Send(std::uint16_t port, std::span<const std::uint8_t> bytes);

 private:
  int m_socket;  // a descriptor; a SOCKET on Windows, whose handles fit 32 bits
};

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeUdpPort();

}  // namespace qv::test
