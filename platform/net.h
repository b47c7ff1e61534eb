// Socket library: the calls the UDP receiver makes, behind an interface of ours.
#pragma once

#include <cstdint>
#include <string>

namespace qv::net {

// Our socket handle, 32 bits wide as the receiver records it. 0 is never handed out: it means "none".
using SocketHandle = std::uint32_t;
inline constexpr SocketHandle kInvalidSocket = 0xFFFFFFFFu;

// The library's start and shutdown. Start returns 0 on success and the version granted in
// *granted (low byte major, high byte minor).
int Startup(std::uint16_t requestedVersion, std::uint16_t* granted);
void Cleanup();

// An IPv4 datagram socket, or kInvalidSocket.
SocketHandle OpenUdpSocket();
void CloseSocket(SocketHandle socket);
// Binds to the port on every local IPv4 address; false when the socket cannot take it.
bool BindAnyAddress(SocketHandle socket, std::uint16_t port);

enum class Option { Broadcast, ReceiveBuffer, SendBuffer };
bool SetOption(SocketHandle socket, Option option, std::int32_t value);
bool GetOption(SocketHandle socket, Option option, std::int32_t* value);

// Takes the next waiting datagram, never waiting for one: its length, 0 when nothing waits or the
// datagram is empty (which is consumed, so it holds back nothing behind it), -1 on an error or for
// a datagram longer than size (consumed as well). Flags are MSG_* values, 0 in practice.
std::int32_t ReceiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::uint32_t size,
                             std::int32_t flags);

// The error of the socket call that failed last on this thread, and the system's words for it
// ("Address already in use").
int LastError();
std::string ErrorText(int error);

namespace testing {
// Faults the real library cannot be made to produce on demand. All off by default.
struct Faults {
  int startupError = 0;            // non-zero: Startup fails with it
  std::uint16_t grantedVersion = 0;  // non-zero: Startup grants this version instead of 1.1
  bool failBind = false;           // fails as a port in use does
  bool failSetOption = false;
  bool failPendingQuery = false;   // the query for waiting bytes fails
  bool failReceive = false;
};
void SetFaults(const Faults& faults);
// Calls of Startup and Cleanup so far.
int StartupCalls();
int CleanupCalls();
}  // namespace testing

}  // namespace qv::net
