// Waiting without spinning: for a datagram on a socket, a request from outside, or a time-out.
#pragma once

#include <cstdint>

#include "platform/net.h"

namespace qv::wait {

// Returns when a datagram waits on the socket, when the handle that signals::Install gave is
// signalled (-1: none), when the line whose comdev::Device::HangUpHandle is lineHandle hangs up
// (-1: none), when news of the network comes on newsHandle (netwatch::Watch::Handle, -1: none),
// or after timeoutMs milliseconds (negative: no time limit), whichever comes first; also early
// on an interrupted wait. The caller looks again at what it waits for. True when the line hung up.
bool ForDatagram(net::SocketHandle socket, std::intptr_t wakeHandle, std::intptr_t lineHandle,
                 int timeoutMs, std::intptr_t newsHandle = -1);

}  // namespace qv::wait
