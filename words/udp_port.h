// A UDP port that could not be listened on, in the words both programs show.
#pragma once

#include <cstdint>
#include <string>

#include "platform/port_use.h"

namespace qv::words {

// "UDP port 2000: Address already in use", then what to do about it where the system tells: the
// first port an ordinary user may listen on, the program holding the port or how to find it.
// error: the socket library's, 0 when the library itself is not available.
std::string UdpPortDetail(std::uint16_t port, int error, const net::PortUse& use);

}  // namespace qv::words
