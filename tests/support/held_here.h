// What this process holds open right now: a device, a bound UDP port (Linux, through /proc).
#pragma once

#include <cstdint>
#include <string>

namespace qv::test {

// Descriptors of this process that lead to path.
int DescriptorsOn(const std::string& path);
// Whether a socket of this process is bound to this IPv4 port.
bool PortBoundHere(std::uint16_t port);

}  // namespace qv::test
