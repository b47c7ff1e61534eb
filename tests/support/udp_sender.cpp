/*
 * Sends IPv4 datagrams to a port on the loopback address through one socket that each sender opens
 * when built and closes when destroyed. A failed open or send throws, so a test cannot go on
 * waiting for data that never left. The free port is found with a second, short-lived socket.
 */
#include "tests/support/udp_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
}  // namespace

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

std::uint16_t FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Port 0 asks the system to choose an unused port; getsockname then writes the chosen number
  // over the 0.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace qv::test
