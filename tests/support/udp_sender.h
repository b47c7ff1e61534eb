// Sends datagrams to 127.0.0.1 from a socket of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// A client on 127.0.0.1: sends from a port of its own and takes what comes back to it.
class UdpClient {
 public:
  UdpClient();
  ~UdpClient();
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  std::uint16_t Port() const { return m_port; }
  void Send(std::uint16_t port, std::span<const std::uint8_t> bytes);
  // The next datagram, or nothing when none came within the timeout.
  std::optional<std::vector<std::uint8_t>> Receive(std::chrono::milliseconds timeout);

 private:
  int m_socket;  // as UdpSender's
  std::uint16_t m_port = 0;
};

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeUdpPort();

}  // namespace qv::test
