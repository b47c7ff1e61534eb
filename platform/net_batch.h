// Socket library: several waiting datagrams taken with one call, each into a buffer of its own.
#pragma once

#include <cstdint>

#include "platform/net.h"

namespace qv::net {

// Where one datagram of a batch goes, and how long it was.
struct Datagram {
  std::uint8_t* buffer = nullptr;
  std::uint32_t size = 0;    // the buffer's room
  std::uint32_t length = 0;  // set by the receive: the datagram's full length, above size if cut
  Address sender;            // set by the receive: who sent it
};

// Takes up to count waiting datagrams, never waiting for one: how many were taken (empty ones
// included), 0 when nothing waits, -1 on an error. *dropped is set as ReceiveDatagram sets it,
// to the count the last datagram that told one gave. Where the system takes one datagram a call
// (Windows), one is taken, and an empty one counts as nothing waiting.
std::int32_t ReceiveDatagrams(SocketHandle socket, Datagram* datagrams, std::uint32_t count,
                              std::uint32_t* dropped);

}  // namespace qv::net
