// Socket library (POSIX sockets).
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/interface_address.h"
#include "platform/net.h"
#include "platform/net_literals.h"
#include "platform/net_seams.h"
#include "platform/sockaddr.h"
#include "platform/socket_options.h"

namespace qv::net {
namespace {

int ToFd(SocketHandle socket) { return static_cast<int>(socket); }

// A membership taken or given up: any-source ones through the calls of each family that every
// kernel and qemu's user mode know, source-specific ones through the calls of both families
// (which qemu's user mode does not pass on).
int Membership(SocketHandle socket, bool join, const Address& group, std::uint32_t index,
               const Address& source) {
  const bool v6 = group.family == Address::Family::V6;
  const int level = v6 ? IPPROTO_IPV6 : IPPROTO_IP;
  int result = 0;
  if (source.family != Address::Family::None) {
    group_source_req request{};
    request.gsr_interface = index;
    ToSockaddr(group, request.gsr_group);
    ToSockaddr(source, request.gsr_source);
    result =
        ::setsockopt(ToFd(socket), level, join ? MCAST_JOIN_SOURCE_GROUP : MCAST_LEAVE_SOURCE_GROUP,
                     &request, sizeof request);
  } else if (v6) {
    ipv6_mreq request{};
    std::memcpy(&request.ipv6mr_multiaddr, group.bytes.data(), 16);
    request.ipv6mr_interface = index;
    result = ::setsockopt(ToFd(socket), level, join ? IPV6_ADD_MEMBERSHIP : IPV6_DROP_MEMBERSHIP,
                          &request, sizeof request);
  } else if (join) {
    // IPv4 joins name the interface by its address: qemu's user mode takes an ip_mreqn for an
    // ip_mreq and loses the index.
    ip_mreq request{};
    std::memcpy(&request.imr_multiaddr, group.bytes.data(), 4);
    if (index != 0) {
      const std::optional<Address> own = InterfaceAddress(index, Address::Family::V4);
      if (!own) return ENODEV;
      std::memcpy(&request.imr_interface, own->bytes.data(), 4);
    }
    result = ::setsockopt(ToFd(socket), level, IP_ADD_MEMBERSHIP, &request, sizeof request);
  } else {
    // The leave by index: the interface may have lost the address it was joined by.
    ip_mreqn request{};
    std::memcpy(&request.imr_multiaddr, group.bytes.data(), 4);
    request.imr_ifindex = static_cast<int>(index);
    result = ::setsockopt(ToFd(socket), level, IP_DROP_MEMBERSHIP, &request, sizeof request);
  }
  // A membership the kernel kept (one whose leave the emulator lost) is one held.
  if (result != 0 && join && errno == EADDRINUSE) return 0;
  return result == 0 ? 0 : errno;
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

// POSIX sockets need no start-up: the library is always there, at the version asked for.
int Startup(std::uint16_t requestedVersion, std::uint16_t* granted) {
  if (const int error = InjectedError(testing::Call::Startup); error != 0) return error;
  *granted = requestedVersion;
  g_grantObserver.Notify(*granted);
  return 0;
}

void Cleanup() { g_callObserver.Notify(testing::Call::Cleanup); }

SocketHandle OpenUdpSocket() { return OpenUdpSocket(Address::Family::V4); }

SocketHandle OpenUdpSocket(Address::Family family) {
  int fd = ::socket(SystemFamily(family), SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kInvalidSocket;
  // Descriptors 0-2 are free when the program was started with standard streams closed; the
  // receiver takes 0 for "no socket", so move the socket above them.
  if (fd <= STDERR_FILENO) {
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    if (moved < 0) return kInvalidSocket;
    fd = moved;
  }
  return static_cast<SocketHandle>(fd);
}

void CloseSocket(SocketHandle socket) { ::close(ToFd(socket)); }

bool BindAnyAddress(SocketHandle socket, std::uint16_t port) {
  // A socket that was never made keeps the reason it was not (too many open files, say).
  if (socket == kInvalidSocket) return false;
  if (InjectedError(testing::Call::Bind) != 0) {
    errno = EADDRINUSE;
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  return ::bind(ToFd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool BindAddress(SocketHandle socket, const Address& address) {
  if (socket == kInvalidSocket) return false;
  if (InjectedError(testing::Call::Bind) != 0) {
    errno = EADDRINUSE;
    return false;
  }
  if (address.family == Address::Family::V6) {
    // :: takes IPv4 as well whatever the system's default; any other address its own family.
    const int v6Only = address.IsAny() ? 0 : 1;
    ::setsockopt(ToFd(socket), IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
  }
  sockaddr_storage system{};
  const int length = ToSockaddr(address, system);
  return ::bind(ToFd(socket), reinterpret_cast<const sockaddr*>(&system),
                static_cast<socklen_t>(length)) == 0;
}

// By name: qemu's user mode passes SO_BINDTODEVICE on, and not SO_BINDTOIFINDEX.
bool BindToInterface(SocketHandle socket, std::uint32_t interfaceIndex) {
  char name[IF_NAMESIZE] = {};
  if (::if_indextoname(interfaceIndex, name) == nullptr) return false;
  return ::setsockopt(ToFd(socket), SOL_SOCKET, SO_BINDTODEVICE, name,
                      static_cast<socklen_t>(std::strlen(name))) == 0;
}

std::optional<Address> LocalAddress(SocketHandle socket) {
  sockaddr_storage system{};
  socklen_t length = sizeof system;
  if (::getsockname(ToFd(socket), reinterpret_cast<sockaddr*>(&system), &length) != 0) {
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
  return ::setsockopt(ToFd(socket), system.level, system.name, &value, sizeof value) == 0;
}

bool GetOption(SocketHandle socket, Option option, std::int32_t* value) {
  const SystemOption system = ToSystem(option);
  socklen_t length = sizeof *value;
  return ::getsockopt(ToFd(socket), system.level, system.name, value, &length) == 0;
}

// Without it (qemu's user mode does not pass it on) the count is only what DroppedCount reads.
void AskForDropCounts(SocketHandle socket) {
  const int on = 1;
  ::setsockopt(ToFd(socket), SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
}

std::int32_t ReceiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::uint32_t size,
                             std::int32_t flags, std::uint32_t* dropped, Address* sender) {
  if (InjectedError(testing::Call::PendingQuery) != 0 ||
      InjectedError(testing::Call::Receive) != 0) {
    return -1;
  }
  // One non-blocking receive stands for "bytes waiting?" plus the receive: EAGAIN is nothing
  // waiting, and MSG_TRUNC reports a datagram's full length so a truncated one is seen. The
  // control buffer has room for the drop count alone, the one control message asked for.
  sockaddr_storage from{};
  iovec data{buffer, size};
  alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(std::uint32_t))];
  msghdr message{};
  message.msg_name = &from;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  for (;;) {
    message.msg_namelen = sizeof from;
    message.msg_controllen = sizeof control;
    const ssize_t received = ::recvmsg(ToFd(socket), &message, flags | MSG_DONTWAIT | MSG_TRUNC);
    if (received < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
    // The system adds the count only once it is not 0.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL) {
        std::memcpy(dropped, CMSG_DATA(header), sizeof *dropped);
      }
    }
    if (sender != nullptr) *sender = FromSockaddr(reinterpret_cast<const sockaddr*>(&from));
    return static_cast<std::uint32_t>(received) > size ? -1 : static_cast<std::int32_t>(received);
  }
}

bool DroppedCount(SocketHandle socket, std::uint32_t* dropped) {
  std::uint32_t memory[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof memory;
  // A shorter record than asked for comes from an emulator that took the option for a number.
  if (::getsockopt(ToFd(socket), SOL_SOCKET, SO_MEMINFO, memory, &length) != 0 ||
      length < sizeof memory) {
    return false;
  }
  *dropped = memory[SK_MEMINFO_DROPS];
  return true;
}

bool SendDatagram(SocketHandle socket, const Address& to, const std::uint8_t* data,
                  std::uint32_t length) {
  // Linux takes an IPv4 destination on a socket of both families as it is.
  sockaddr_storage address{};
  const int addressLength = ToSockaddr(to, address);
  for (;;) {
    const ssize_t sent = ::sendto(ToFd(socket), data, length, MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address),
                                  static_cast<socklen_t>(addressLength));
    if (sent >= 0) return static_cast<std::uint32_t>(sent) == length;
    if (errno != EINTR) return false;
  }
}

std::optional<Address> ResolveIpv4(const std::string& host) {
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

int LastError() { return errno; }

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace qv::net
