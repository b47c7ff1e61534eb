// Socket library (Windows Sockets).
#include <winsock2.h>
#include <windows.h>

#include "platform/net.h"
#include "platform/net_seams.h"
#include "platform/socket_options.h"
#include "platform/socket_win32.h"

namespace qv::net {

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

SocketHandle OpenUdpSocket() {
  const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, 0);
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
                             std::int32_t flags, std::uint32_t*) {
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
  sockaddr_in sender{};
  int senderLength = sizeof sender;
  // A datagram longer than size fails with WSAEMSGSIZE, and is consumed.
  const int received =
      ::recvfrom(ToSocket(socket), reinterpret_cast<char*>(buffer), static_cast<int>(size), flags,
                 reinterpret_cast<sockaddr*>(&sender), &senderLength);
  return received == SOCKET_ERROR ? -1 : received;
}

bool DroppedCount(SocketHandle, std::uint32_t*) { return false; }

int LastError() { return ::WSAGetLastError(); }

}  // namespace qv::net
