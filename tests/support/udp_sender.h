// Sends datagrams to 127.0.0.1 from a socket of its own; or from a chosen address, of either
// family, to any.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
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

// A socket bound to a local address ("127.0.0.2", "::1"; "0.0.0.0" for any) that sends to
// addresses given as literals.
class UdpPeer {
 public:
  explicit UdpPeer(const std::string& from);
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  void SendTo(const std::string& to, std::uint16_t port, std::span<const std::uint8_t> bytes);
  // IPv4 multicast goes out through the interface that holds this address, and comes back to
  // this host's own members too; false when the system does not take the option (qemu's user
  // mode passes IP_MULTICAST_IF on in no form).
  bool MulticastThrough(const std::string& interfaceAddress);

 private:
  int m_socket;  // as UdpSender's
  int m_family;
};

// A client on a loopback address (127.0.0.1, or ::1): sends from a port of its own to that
// address and takes what comes back to it.
class UdpClient {
 public:
  explicit UdpClient(const std::string& address = "127.0.0.1");
  ~UdpClient();
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  std::uint16_t Port() const { return m_port; }
  void Send(std::uint16_t port, std::span<const std::uint8_t> bytes);
  // The next datagram, or nothing when none came within the timeout.
  std::optional<std::vector<std::uint8_t>> Receive(std::chrono::milliseconds timeout);

 private:
  std::string m_address;
  int m_socket;  // as UdpSender's
  std::uint16_t m_port = 0;
};

// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t FreeUdpPort();

}  // namespace qv::test
