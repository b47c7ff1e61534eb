// The system's conversions between address literals and bytes, one per backend (internal).
#pragma once

#include <cstdint>
#include <string>

#include "platform/net_address.h"

namespace qv::net {

// True when text is a literal of the family; bytes then hold it (4 or 16 of them).
bool LiteralToBytes(Address::Family family, const std::string& text, std::uint8_t* bytes);
std::string BytesToLiteral(Address::Family family, const std::uint8_t* bytes);

}  // namespace qv::net
