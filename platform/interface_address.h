// An interface's own address, for the calls that name an interface by one (internal).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/net_address.h"

namespace qv::net {

// The first address of the family the interface holds; nothing when it holds none.
std::optional<Address> InterfaceAddress(std::uint32_t index, Address::Family family);

}  // namespace qv::net
