// The network interfaces: their names and indexes, whether one can carry a family's traffic now,
// and which one the system sends to an address on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net_address.h"

namespace qv::net {

// The index of the interface of that name, or of that index written in digits; 0 when there is
// none now.
std::uint32_t InterfaceIndex(const std::string& name);
// The name of the interface of that index; empty when there is none now.
std::string InterfaceName(std::uint32_t index);
// Whether the interface is there, up, and holds an address of the family.
bool InterfaceUsable(std::uint32_t index, Address::Family family);
// The interface the system would send a datagram to the address on; 0 when it has no route.
std::uint32_t RouteInterface(const Address& destination);

}  // namespace qv::net
