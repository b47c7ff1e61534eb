// Waiting without spinning: for a datagram on a socket, a request from outside, or a time-out.
#pragma once

#include <cstdint>

#include "platform/net.h"

namespace qv::wait {

// Returns when a datagram waits on the socket, when the handle that signals::Install gave is
// signalled (-1: none), or after timeoutMs milliseconds (negative: no time limit), whichever
// comes first; also early on an interrupted wait. The caller looks again at what it waits for.
void ForDatagram(net::SocketHandle socket, std::intptr_t wakeHandle, int timeoutMs);

}  // namespace qv::wait
