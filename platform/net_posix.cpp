// Socket library (POSIX sockets).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net.h"
#include "platform/net_seams.h"

namespace qv::net {
namespace {

int ToFd(SocketHandle socket) { return static_cast<int>(socket); }

int OptionName(Option option) {
  switch (option) {
    case Option::Broadcast: return SO_BROADCAST;
    case Option::ReceiveBuffer: return SO_RCVBUF;
    case Option::SendBuffer: return SO_SNDBUF;
  }
  return -1;
}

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
  return ::setsockopt(ToFd(socket), SOL_SOCKET, OptionName(option), &value, sizeof value) == 0;
}

bool GetOption(SocketHandle socket, Option option, std::int32_t* value) {
  socklen_t length = sizeof *value;
  return ::getsockopt(ToFd(socket), SOL_SOCKET, OptionName(option), value, &length) == 0;
}

std::int32_t ReceiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::uint32_t size,
                             std::int32_t flags) {
  if (InjectedError(testing::Call::PendingQuery) != 0 ||
      InjectedError(testing::Call::Receive) != 0) {
    return -1;
  }
  // One non-blocking receive stands for "bytes waiting?" plus the receive: EAGAIN is nothing
  // waiting, and MSG_TRUNC reports a datagram's full length so a truncated one is seen.
  sockaddr_in sender{};
  socklen_t senderLength = sizeof sender;
  for (;;) {
    ssize_t received = ::recvfrom(ToFd(socket), buffer, size, flags | MSG_DONTWAIT | MSG_TRUNC,
                                  reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (received >= 0) return static_cast<std::uint32_t>(received) > size ? -1 : static_cast<std::int32_t>(received);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

int LastError() { return errno; }

std::string ErrorText(int error) { return std::strerror(error); }


}  // namespace qv::net
