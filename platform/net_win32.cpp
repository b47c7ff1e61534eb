// Socket library (Windows Sockets).
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include "platform/net.h"
#include "platform/net_seams.h"
#include "platform/socket_options.h"
#include "platform/socket_win32.h"
#include "platform/system_text_win32.h"

namespace qv::net {
namespace {

// The sender of the last datagram received, written by the receive itself.
struct LastReceived {
  SocketHandle socket = kInvalidSocket;
  sockaddr_in sender{};
};
thread_local LastReceived g_lastReceived;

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
  int senderLength = sizeof g_lastReceived.sender;
  // A datagram longer than size fails with WSAEMSGSIZE, and is consumed.
  const int received =
      ::recvfrom(ToSocket(socket), reinterpret_cast<char*>(buffer), static_cast<int>(size), flags,
                 reinterpret_cast<sockaddr*>(&g_lastReceived.sender), &senderLength);
  if (received == SOCKET_ERROR) return -1;
  g_lastReceived.socket = socket;
  return received;
}

bool DroppedCount(SocketHandle, std::uint32_t*) { return false; }

bool LastSender(SocketHandle socket, Peer* peer) {
  if (g_lastReceived.socket != socket || socket == kInvalidSocket) return false;
  peer->address = ntohl(g_lastReceived.sender.sin_addr.s_addr);
  peer->port = ntohs(g_lastReceived.sender.sin_port);
  return true;
}

bool SendDatagram(SocketHandle socket, const Peer& to, const std::uint8_t* data,
                  std::uint32_t length) {
  KeepQuietOnUnreachable(ToSocket(socket));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(to.port);
  address.sin_addr.s_addr = htonl(to.address);
  const int sent =
      ::sendto(ToSocket(socket), reinterpret_cast<const char*>(data), static_cast<int>(length), 0,
               reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return sent != SOCKET_ERROR && static_cast<std::uint32_t>(sent) == length;
}

bool ResolveIpv4(const std::string& host, std::uint32_t* address) {
  // Asked before any socket is made: the library is held for the look-up alone.
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  struct Held {
    ~Held() { ::WSACleanup(); }
  } held;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(found);
  return true;
}

int LastError() { return ::WSAGetLastError(); }

std::string ErrorText(int error) { return SystemText(static_cast<unsigned long>(error)); }

}  // namespace qv::net
