// What the socket library and the wait share on Windows (internal): our handle as a SOCKET, and
// whether a receive would not wait.
#pragma once

#include <winsock2.h>

#include "platform/net.h"

namespace qv::net {

// Windows handles fit 32 bits (they are shared with 32-bit processes); our invalid value widens
// back to INVALID_SOCKET.
inline SOCKET ToSocket(SocketHandle socket) {
  return socket == kInvalidSocket ? INVALID_SOCKET : static_cast<SOCKET>(socket);
}

// True when a datagram (an empty one too) waits: a zero-timeout select.
inline bool ReadableNow(SOCKET socket) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  timeval now{0, 0};
  return ::select(0, &readable, nullptr, nullptr, &now) == 1;
}

}  // namespace qv::net
