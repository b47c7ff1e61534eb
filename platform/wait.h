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

// As ForDatagram, and also when the line whose comdev::Device::ReadHandle is readHandle has bytes
// to read (-1: none), with the time limit in microseconds (negative: none), as the quiet gap that
// ends a frame is shorter than a millisecond on a fast line (Windows waits in whole milliseconds).
// An invalid socket is not watched.
bool ForDatagramOrLine(net::SocketHandle socket, std::intptr_t wakeHandle, std::intptr_t lineHandle,
                       std::intptr_t readHandle, std::int64_t timeoutUs,
                       std::intptr_t newsHandle = -1);

}  // namespace qv::wait
