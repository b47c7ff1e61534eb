// Socket library (Windows Sockets).
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <cstring>

#include "platform/interface_address.h"
#include "platform/net.h"
#include "platform/net_literals.h"
#include "platform/net_seams.h"
#include "platform/sockaddr.h"
#include "platform/socket_options.h"
#include "platform/socket_win32.h"

namespace qv::net {
namespace {

// Any-source memberships through the calls of each family, which Wine passes on as well: IPv4
// names the interface by its address, IPv6 by its index. Source-specific ones through the calls
// of both families.
int Membership(SocketHandle socket, bool join, const Address& group, std::uint32_t index,
               const Address& source) {
  const bool v6 = group.family == Address::Family::V6;
  const int level = v6 ? IPPROTO_IPV6 : IPPROTO_IP;
  int result = 0;
  if (source.family != Address::Family::None) {
    GROUP_SOURCE_REQ request{};
    request.gsr_interface = index;
    ToSockaddr(group, request.gsr_group);
    ToSockaddr(source, request.gsr_source);
    result = ::setsockopt(ToSocket(socket), level,
                          join ? MCAST_JOIN_SOURCE_GROUP : MCAST_LEAVE_SOURCE_GROUP,
                          reinterpret_cast<const char*>(&request), sizeof request);
  } else if (v6) {
    ipv6_mreq request{};
    std::memcpy(&request.ipv6mr_multiaddr, group.bytes.data(), 16);
    request.ipv6mr_interface = index;
    result =
        ::setsockopt(ToSocket(socket), level, join ? IPV6_ADD_MEMBERSHIP : IPV6_DROP_MEMBERSHIP,
                     reinterpret_cast<const char*>(&request), sizeof request);
  } else {
    ip_mreq request{};
    std::memcpy(&request.imr_multiaddr, group.bytes.data(), 4);
    if (index != 0) {
      const std::optional<Address> own = InterfaceAddress(index, Address::Family::V4);
      // An interface without its address keeps the membership in the index's form (0.0.0.N).
      if (own) {
        std::memcpy(&request.imr_interface, own->bytes.data(), 4);
      } else {
        request.imr_interface.s_addr = htonl(index);
      }
    }
    result = ::setsockopt(ToSocket(socket), level, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP,
                          reinterpret_cast<const char*>(&request), sizeof request);
  }
  return result == 0 ? 0 : ::WSAGetLastError();
}

// Windows tells of a datagram sent to a port that nobody holds by failing the socket's next
// receive (WSAECONNRESET), which would end the loop: a socket that sends is told to keep quiet.
constexpr DWORD kUdpConnReset = IOC_IN | IOC_VENDOR | 12;
SOCKET g_quietSocket = INVALID_SOCKET;

void KeepQuietOnUnreachable(SOCKET socket) {
  if (socket == g_quietSocket) return;
  BOOL report = FALSE;
  DWORD returned = 0;
  ::WSAIoctl(socket, kUdpConnReset, &report, sizeof report, nullptr, 0, &returned, nullptr,
             nullptr);
  g_quietSocket = socket;
}

}  // namespace

bool LiteralToBytes(Address::Family family, const std::string& text, std::uint8_t* bytes) {
  return ::inet_pton(SystemFamily(family), text.c_str(), bytes) == 1;
}

std::string BytesToLiteral(Address::Family family, const std::uint8_t* bytes) {
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(SystemFamily(family), bytes, text, sizeof text);
  return text;
}

int Startup(std::uint16_t requestedVersion, std::uint16_t* granted) {
  if (const int error = InjectedError(testing::Call::Startup); error != 0) return error;
  WSADATA data{};
  if (const int error = ::WSAStartup(requestedVersion, &data); error != 0) return error;
  *granted = data.wVersion;
  g_grantObserver.Notify(*granted);
  return 0;
}

void Cleanup() {
  g_callObserver.Notify(testing::Call::Cleanup);
  ::WSACleanup();
}

SocketHandle OpenUdpSocket() { return OpenUdpSocket(Address::Family::V4); }

SocketHandle OpenUdpSocket(Address::Family family) {
  const SOCKET socket = ::socket(SystemFamily(family), SOCK_DGRAM, 0);
  if (socket == INVALID_SOCKET) return kInvalidSocket;
  // Not inherited by programs we start.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
  return static_cast<SocketHandle>(socket);
}

void CloseSocket(SocketHandle socket) { ::closesocket(ToSocket(socket)); }

bool BindAnyAddress(SocketHandle socket, std::uint16_t port) {
  // A socket that was never made keeps the reason it was not.
  if (socket == kInvalidSocket) return false;
  if (InjectedError(testing::Call::Bind) != 0) {
    ::WSASetLastError(WSAEADDRINUSE);
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  return ::bind(ToSocket(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool BindAddress(SocketHandle socket, const Address& address) {
  if (socket == kInvalidSocket) return false;
  if (InjectedError(testing::Call::Bind) != 0) {
    ::WSASetLastError(WSAEADDRINUSE);
    return false;
  }
  if (address.family == Address::Family::V6) {
    // :: takes IPv4 as well (Windows makes IPv6 sockets IPv6-only unless told).
    const DWORD v6Only = address.IsAny() ? 0 : 1;
    ::setsockopt(ToSocket(socket), IPPROTO_IPV6, IPV6_V6ONLY,
                 reinterpret_cast<const char*>(&v6Only), sizeof v6Only);
  }
  sockaddr_storage system{};
  const int length = ToSockaddr(address, system);
  return ::bind(ToSocket(socket), reinterpret_cast<const sockaddr*>(&system), length) == 0;
}

// Windows Sockets bind a receiving socket to an address, never to an interface.
bool BindToInterface(SocketHandle, std::uint32_t) {
  ::WSASetLastError(WSAENOPROTOOPT);
  return false;
}

std::optional<Address> LocalAddress(SocketHandle socket) {
  sockaddr_storage system{};
  int length = sizeof system;
  if (::getsockname(ToSocket(socket), reinterpret_cast<sockaddr*>(&system), &length) != 0) {
    return std::nullopt;
  }
  const Address address = FromSockaddr(reinterpret_cast<const sockaddr*>(&system));
  if (address.family == Address::Family::None) return std::nullopt;
  return address;
}

int JoinGroup(SocketHandle socket, const Address& group, std::uint32_t interfaceIndex,
              const Address& source) {
  return Membership(socket, true, group, interfaceIndex, source);
}

int LeaveGroup(SocketHandle socket, const Address& group, std::uint32_t interfaceIndex,
               const Address& source) {
  return Membership(socket, false, group, interfaceIndex, source);
}

bool SetOption(SocketHandle socket, Option option, std::int32_t value) {
  if (InjectedError(testing::Call::SetOption) != 0) return false;
  const SystemOption system = ToSystem(option);
  return ::setsockopt(ToSocket(socket), system.level, system.name,
                      reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

bool GetOption(SocketHandle socket, Option option, std::int32_t* value) {
  const SystemOption system = ToSystem(option);
  int length = sizeof *value;
  return ::getsockopt(ToSocket(socket), system.level, system.name, reinterpret_cast<char*>(value),
                      &length) == 0;
}

// Windows Sockets keep no count of the datagrams they drop: there is nothing to ask for, and
// *dropped is never set.
void AskForDropCounts(SocketHandle) {}

std::int32_t ReceiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::uint32_t size,
                             std::int32_t flags, std::uint32_t*, Address* sender) {
  if (InjectedError(testing::Call::PendingQuery) != 0 ||
      InjectedError(testing::Call::Receive) != 0) {
    return -1;
  }
  // The socket stays blocking: recvfrom is called only when it will not wait.
  u_long pending = 0;
  if (::ioctlsocket(ToSocket(socket), FIONREAD, &pending) != 0) return -1;
  // Windows counts every byte waiting; Wine reports only the next datagram's size, so there an
  // empty datagram reads as nothing waiting and would hold back every one behind it. A socket
  // that is readable with nothing pending holds an empty datagram: it is taken (and gives 0).
  if (pending == 0 && !ReadableNow(ToSocket(socket))) return 0;
  sockaddr_storage from{};
  int fromLength = sizeof from;
  // A datagram longer than size fails with WSAEMSGSIZE, and is consumed.
  const int received =
      ::recvfrom(ToSocket(socket), reinterpret_cast<char*>(buffer), static_cast<int>(size), flags,
                 reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (received == SOCKET_ERROR) return -1;
  if (sender != nullptr) *sender = FromSockaddr(reinterpret_cast<const sockaddr*>(&from));
  return received;
}

bool DroppedCount(SocketHandle, std::uint32_t*) { return false; }

bool SendDatagram(SocketHandle socket, const Address& to, const std::uint8_t* data,
                  std::uint32_t length) {
  KeepQuietOnUnreachable(ToSocket(socket));
  const auto send = [&](const Address& where) {
    sockaddr_storage address{};
    const int addressLength = ToSockaddr(where, address);
    const int sent =
        ::sendto(ToSocket(socket), reinterpret_cast<const char*>(data), static_cast<int>(length), 0,
                 reinterpret_cast<const sockaddr*>(&address), addressLength);
    return sent != SOCKET_ERROR && static_cast<std::uint32_t>(sent) == length;
  };
  if (send(to)) return true;
  if (to.family != Address::Family::V4) return false;
  // A socket of both families takes IPv4 destinations only in their IPv6 form, ::ffff:a.b.c.d.
  Address mapped = to;
  mapped.family = Address::Family::V6;
  mapped.bytes = {};
  mapped.bytes[10] = mapped.bytes[11] = 0xFF;
  std::memcpy(mapped.bytes.data() + 12, to.bytes.data(), 4);
  return send(mapped);
}

std::optional<Address> ResolveIpv4(const std::string& host) {
  // Asked before any socket is made: the library is held for the look-up alone.
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return std::nullopt;
  struct Held {
    ~Held() { ::WSACleanup(); }
  } held;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  Address address = FromSockaddr(found->ai_addr);
  address.port = 0;
  ::freeaddrinfo(found);
  return address;
}

int LastError() { return ::WSAGetLastError(); }

}  // namespace qv::net
