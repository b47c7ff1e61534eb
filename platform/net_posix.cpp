// Socket library (POSIX sockets).
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sock_diag.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net.h"
#include "platform/net_seams.h"
#include "platform/socket_options.h"

namespace qv::net {
namespace {

int ToFd(SocketHandle socket) { return static_cast<int>(socket); }

// The sender of the last datagram received, written by the receive itself.
struct LastReceived {
  SocketHandle socket = kInvalidSocket;
  sockaddr_in sender{};
};
thread_local LastReceived g_lastReceived;

}  // namespace

// POSIX sockets need no start-up: the library is always there, at the version asked for.
int Startup(std::uint16_t requestedVersion, std::uint16_t* granted) {
  if (const int error = InjectedError(testing::Call::Startup); error != 0) return error;
  *granted = requestedVersion;
  g_grantObserver.Notify(*granted);
  return 0;
}

void Cleanup() { g_callObserver.Notify(testing::Call::Cleanup); }

SocketHandle OpenUdpSocket() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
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
                             std::int32_t flags, std::uint32_t* dropped) {
  if (InjectedError(testing::Call::PendingQuery) != 0 ||
      InjectedError(testing::Call::Receive) != 0) {
    return -1;
  }
  // One non-blocking receive stands for "bytes waiting?" plus the receive: EAGAIN is nothing
  // waiting, and MSG_TRUNC reports a datagram's full length so a truncated one is seen. The
  // control buffer has room for the drop count alone, the one control message asked for.
  iovec data{buffer, size};
  alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(std::uint32_t))];
  msghdr message{};
  message.msg_name = &g_lastReceived.sender;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  for (;;) {
    message.msg_namelen = sizeof g_lastReceived.sender;
    message.msg_controllen = sizeof control;
    const ssize_t received = ::recvmsg(ToFd(socket), &message, flags | MSG_DONTWAIT | MSG_TRUNC);
    if (received < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
    g_lastReceived.socket = socket;
    // The system adds the count only once it is not 0.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL) {
        std::memcpy(dropped, CMSG_DATA(header), sizeof *dropped);
      }
    }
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

bool LastSender(SocketHandle socket, Peer* peer) {
  if (g_lastReceived.socket != socket || socket == kInvalidSocket) return false;
  peer->address = ntohl(g_lastReceived.sender.sin_addr.s_addr);
  peer->port = ntohs(g_lastReceived.sender.sin_port);
  return true;
}

bool SendDatagram(SocketHandle socket, const Peer& to, const std::uint8_t* data,
                  std::uint32_t length) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(to.port);
  address.sin_addr.s_addr = htonl(to.address);
  for (;;) {
    const ssize_t sent = ::sendto(ToFd(socket), data, length, MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent >= 0) return static_cast<std::uint32_t>(sent) == length;
    if (errno != EINTR) return false;
  }
}

bool ResolveIpv4(const std::string& host, std::uint32_t* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return true;
}

int LastError() { return errno; }

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace qv::net
