/*
 * Gives the tests' UDP sender, peer and client their Winsock form. Each constructor makes sure the
 * library is started before its first address or socket call, and that start is held until the
 * process exits. Handles are kept as int in the objects and cast back to SOCKET for the calls.
 * Sends throw unless the whole datagram went, and receives wait with select, returning an empty
 * optional when nothing came. winsock2.h has to come before windows.h, which could otherwise bring
 * in the older winsock.h with its clashing declarations.
 */
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The senders hold a start of the socket library of their own, apart from the receiver's count.
class Library {
 public:
  // Winsock counts starts per process, so each successful WSAStartup needs a WSACleanup of its
  // own. When the start fails the constructor throws, and the destructor does not run for it.
  Library() {
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  }
  ~Library() { ::WSACleanup(); }
  // A copy would clean up a second time for a single start.
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// The static is built on the first call, once even with several threads, and destroyed at exit. If
// its constructor throws, the next call tries again.
void HoldLibrary() { static const Library library; }

// A literal as the system's address, with the port.
sockaddr_storage Numeric(const std::string& text, std::uint16_t port, int* length) {
  addrinfo hints{};
  // Numeric text only: a name such as localhost makes getaddrinfo fail instead of asking a
  // resolver.
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(text.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    throw std::runtime_error("not an address: " + text);
  }
  sockaddr_storage address{};
  // The copy has to come before freeaddrinfo, since ai_addr lies in the list which that call
  // releases.
  std::memcpy(&address, found->ai_addr, found->ai_addrlen);
  *length = static_cast<int>(found->ai_addrlen);
  ::freeaddrinfo(found);
  return address;
}

}  // namespace

UdpPeer::UdpPeer(const std::string& from) {
  // Has to precede Numeric, as getaddrinfo fails until Winsock is started.
  HoldLibrary();
  int length = 0;
  const sockaddr_storage address = Numeric(from, 0, &length);
  m_family = address.ss_family;
  const SOCKET socket = ::socket(m_family, SOCK_DGRAM, 0);
  if (socket == INVALID_SOCKET ||
      ::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    throw std::runtime_error("cannot send from " + from);
  }
  m_socket = static_cast<int>(socket);
}

UdpPeer::~UdpPeer() { ::closesocket(static_cast<SOCKET>(m_socket)); }

void UdpPeer::SendTo(const std::string& to, std::uint16_t port,
                     std::span<const std::uint8_t> bytes) {
  int length = 0;
  const sockaddr_storage address = Numeric(to, port, &length);
  if (::sendto(static_cast<SOCKET>(m_socket), reinterpret_cast<const char*>(bytes.data()),
               static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&address),
               length) != static_cast<int>(bytes.size()))
    throw std::runtime_error("sendto " + to + " failed");
}

bool UdpPeer::MulticastThrough(const std::string& interfaceAddress) {
  in_addr through{};
  // Winsock takes this option as a DWORD, where the POSIX sender passes a single byte.
  const DWORD loop = 1;
  return ::inet_pton(AF_INET, interfaceAddress.c_str(), &through) == 1 &&
         ::setsockopt(static_cast<SOCKET>(m_socket), IPPROTO_IP, IP_MULTICAST_IF,
                      reinterpret_cast<const char*>(&through), sizeof through) == 0 &&
         ::setsockopt(static_cast<SOCKET>(m_socket), IPPROTO_IP, IP_MULTICAST_LOOP,
                      reinterpret_cast<const char*>(&loop), sizeof loop) == 0;
}

UdpSender::UdpSender() {
  HoldLibrary();
  const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (socket == INVALID_SOCKET) throw std::runtime_error("socket failed");
  m_socket = static_cast<int>(socket);
}

UdpSender::~UdpSender() { ::closesocket(static_cast<SOCKET>(m_socket)); }

void UdpSender::Send(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  const sockaddr_in to = Loopback(port);
  if (::sendto(static_cast<SOCKET>(m_socket), reinterpret_cast<const char*>(bytes.data()),
               static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) != static_cast<int>(bytes.size()))
    throw std::runtime_error("sendto failed");
}

UdpClient::UdpClient(const std::string& address) : m_address(address) {
  HoldLibrary();
  int length = 0;
  // Starts with port 0; after the bind, getsockname writes the port the system chose into it, and
  // m_port is read from there.
  sockaddr_storage own = Numeric(address, 0, &length);
  const SOCKET socket = ::socket(own.ss_family, SOCK_DGRAM, 0);
  if (socket == INVALID_SOCKET ||
      ::bind(socket, reinterpret_cast<const sockaddr*>(&own), length) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&own), &length) != 0) {
    throw std::runtime_error("no client socket");
  }
  m_socket = static_cast<int>(socket);
  // The port sits at the same place in both families' addresses.
  m_port = ntohs(reinterpret_cast<const sockaddr_in&>(own).sin_port);
}

UdpClient::~UdpClient() { ::closesocket(static_cast<SOCKET>(m_socket)); }

void UdpClient::Send(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  int length = 0;
  const sockaddr_storage to = Numeric(m_address, port, &length);
  if (::sendto(static_cast<SOCKET>(m_socket), reinterpret_cast<const char*>(bytes.data()),
               static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to),
               length) != static_cast<int>(bytes.size()))
    throw std::runtime_error("sendto failed");
}

std::optional<std::vector<std::uint8_t>> UdpClient::Receive(std::chrono::milliseconds timeout) {
  const SOCKET socket = static_cast<SOCKET>(m_socket);
  // select rewrites the set to hold only the ready sockets, so it is built anew for each call.
  // Winsock ignores select's first argument.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  // Whole seconds, then the rest in microseconds: 1500 ms becomes 1 s and 500000 us.
  timeval limit{static_cast<long>(timeout.count() / 1000),
                static_cast<long>(timeout.count() % 1000 * 1000)};
  if (::select(0, &readable, nullptr, nullptr, &limit) != 1) return std::nullopt;
  std::vector<std::uint8_t> datagram(65536);
  const int got = ::recv(socket, reinterpret_cast<char*>(datagram.data()),
                         static_cast<int>(datagram.size()), 0);
  // recv can also fail here because an earlier send from this socket met a closed port; the caller
  // sees that as nothing received.
  if (got == SOCKET_ERROR) return std::nullopt;
  datagram.resize(static_cast<std::size_t>(got));
  return datagram;
}

std::uint16_t FreeUdpPort() {
  HoldLibrary();
  const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Port 0 asks the system for a free port, which getsockname then reads back. It is free again
  // once the socket is closed.
  sockaddr_in address = Loopback(0);
  int length = sizeof address;
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::closesocket(socket);
  return ntohs(address.sin_port);
}

}  // namespace qv::test
