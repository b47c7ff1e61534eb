// Socket library: the calls the UDP receiver makes, behind an interface of ours.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/net_address.h"

namespace qv::net {

// Our socket handle, 32 bits wide as the receiver records it. 0 is never handed out: it means
// "none".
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

// The relay's choices of where to listen. A socket of the family (IPv6 takes IPv4 too when it is
// bound to ::), bound to the address and its port; bound to one interface, it takes only what
// arrives there (Linux; elsewhere it fails as an unsupported option does). The address it is
// bound to, nothing when it is not.
SocketHandle OpenUdpSocket(Address::Family family);
bool BindAddress(SocketHandle socket, const Address& address);
bool BindToInterface(SocketHandle socket, std::uint32_t interfaceIndex);
std::optional<Address> LocalAddress(SocketHandle socket);
// Multicast membership of the group on the interface (0: the one the system chooses), of the
// datagrams from source alone when it has a family. 0, or the system's error.
int JoinGroup(SocketHandle socket, const Address& group, std::uint32_t interfaceIndex,
              const Address& source);
int LeaveGroup(SocketHandle socket, const Address& group, std::uint32_t interfaceIndex,
               const Address& source);

enum class Option { Broadcast, ReceiveBuffer, SendBuffer };
bool SetOption(SocketHandle socket, Option option, std::int32_t value);
bool GetOption(SocketHandle socket, Option option, std::int32_t* value);

// Asks the system to tell with each datagram how many it dropped before it, where it can.
void AskForDropCounts(SocketHandle socket);
// Takes the next waiting datagram, never waiting for one: its length, 0 when nothing waits or the
// datagram is empty (which is consumed, so it holds back nothing behind it), -1 on an error or for
// a datagram longer than size (consumed as well). Flags are MSG_* values, 0 in practice. Where the
// system tells with a datagram how many it had dropped on this socket before it, for want of room
// in the receive buffer (Linux, once any was), *dropped is set to that count: it counts from the
// socket's opening and wraps at 2^32. Left alone otherwise. A sender given is set to the
// datagram's sender, of either family (an IPv4 one on a socket of both families as IPv4).
std::int32_t ReceiveDatagram(SocketHandle socket, std::uint8_t* buffer, std::uint32_t size,
                             std::int32_t flags, std::uint32_t* dropped, Address* sender = nullptr);
// The same count as it stands now; false where the system keeps none for a socket (Windows).
bool DroppedCount(SocketHandle socket, std::uint32_t* dropped);

// Sends one datagram, never waiting for room in the send buffer: false when it did not go. An
// IPv4 destination on a socket of both families goes as the IPv6 form of its address.
bool SendDatagram(SocketHandle socket, const Address& to, const std::uint8_t* data,
                  std::uint32_t length);
// An IPv4 literal, or a name the system resolves to an IPv4 address (the port left at 0):
// nothing when it gives none.
std::optional<Address> ResolveIpv4(const std::string& host);

// The error of the socket call that failed last on this thread, and the system's words for it
// ("Address already in use").
int LastError();
std::string ErrorText(int error);

namespace testing {
// The library's calls a test can watch, and make fail where the real library cannot be made to.
enum class Call { Startup, Cleanup, Bind, SetOption, PendingQuery, Receive };
// Called at each of those calls before the library acts; a non-zero answer makes the call fail as
// the real one would: Startup returns the answer as its error, Bind fails as a port in use does, a
// receive gives -1; Cleanup goes ahead whatever the answer. Null: off.
void SetCallObserver(std::function<int(Call)> observer);
// Called when Startup succeeds, with the version it grants: the version left there is the one
// reported. Null: off.
void SetGrantObserver(std::function<void(std::uint16_t& version)> observer);
}  // namespace testing

}  // namespace qv::net
