#include "tests/support/udp_sender.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace qv::test {
namespace {
sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}
// A literal as the system's address, with the port.
sockaddr_storage Numeric(const std::string& text, std::uint16_t port, socklen_t* length) {
  addrinfo hints{};
  // Keeps getaddrinfo from looking up names, so a host name is refused instead of resolved.
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(text.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    throw std::runtime_error("not an address: " + text);
  }
  // Has room for either family. The true length goes back separately, as bind and sendto are told
  // 16 bytes for IPv4 and 28 for IPv6.
  sockaddr_storage address{};
  std::memcpy(&address, found->ai_addr, found->ai_addrlen);
  *length = found->ai_addrlen;
  ::freeaddrinfo(found);
  return address;
}

}  // namespace

UdpPeer::UdpPeer(const std::string& from) {
  socklen_t length = 0;
  // Port 0 leaves the choice of the port to the system.
  const sockaddr_storage address = Numeric(from, 0, &length);
  m_family = address.ss_family;
  m_socket = ::socket(m_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    throw std::runtime_error("cannot send from " + from);
  }
}

UdpPeer::~UdpPeer() { ::close(m_socket); }

void UdpPeer::SendTo(const std::string& to, std::uint16_t port,
                     std::span<const std::uint8_t> bytes) {
  socklen_t length = 0;
  const sockaddr_storage address = Numeric(to, port, &length);
  if (::sendto(m_socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
               length) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("sendto " + to + " failed");
}

bool UdpPeer::MulticastThrough(const std::string& interfaceAddress) {
  in_addr through{};
  const unsigned char loop = 1;
  // inet_pton gives 1 only for a dotted IPv4 address, so other text ends the chain before any
  // option is set.
  return ::inet_pton(AF_INET, interfaceAddress.c_str(), &through) == 1 &&
         ::setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_IF, &through, sizeof through) == 0 &&
         ::setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0;
}

UdpSender::UdpSender() : m_socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  if (m_socket < 0) throw std::runtime_error("socket failed");
}

UdpSender::~UdpSender() { ::close(m_socket); }

void UdpSender::Send(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  const sockaddr_in to = Loopback(port);
  if (::sendto(m_socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("sendto failed");
}

UdpClient::UdpClient(const std::string& address) : m_address(address) {
  socklen_t length = 0;
  // Not const: it goes into bind with port 0, and getsockname then overwrites it with the port the
  // system picked.
  sockaddr_storage own = Numeric(address, 0, &length);
  m_socket = ::socket(own.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<const sockaddr*>(&own), length) != 0 ||
      ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&own), &length) != 0) {
    throw std::runtime_error("no client socket");
  }
  // The port sits at the same place in both families' addresses.
  m_port = ntohs(reinterpret_cast<const sockaddr_in&>(own).sin_port);
}

UdpClient::~UdpClient() { ::close(m_socket); }

void UdpClient::Send(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  socklen_t length = 0;
  // The destination has the client's own address, so only the port tells the two ends apart.
  const sockaddr_storage to = Numeric(m_address, port, &length);
  if (::sendto(m_socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               length) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("sendto failed");
}

std::optional<std::vector<std::uint8_t>> UdpClient::Receive(std::chrono::milliseconds timeout) {
  pollfd ready{m_socket, POLLIN, 0};
  // A timeout gives 0 and a failed poll -1; both come back as nothing received.
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
  // Larger than the biggest UDP payload over IPv4, 65507 bytes, so such a datagram is not cut. An
  // empty datagram gives an empty vector, not nullopt.
  std::vector<std::uint8_t> datagram(65536);
  const ssize_t got = ::recv(m_socket, datagram.data(), datagram.size(), 0);
  if (got < 0) return std::nullopt;
  datagram.resize(static_cast<std::size_t>(got));
  return datagram;
}

std::uint16_t FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Binding to port 0 makes the system pick one, and getsockname tells which. Closing the socket
  // gives the port back, so another process may take it before the caller does.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace qv::test
