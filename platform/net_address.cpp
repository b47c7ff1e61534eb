/*
 * Classifies addresses and converts them to and from text. Parsing splits off a zone at the first
 * '%', tries the host as IPv4 and then as IPv6, and turns the zone into an interface index.
 * Printing goes the other way, EndpointText building on AddressText, and writes the zone as a
 * number, which parsing accepts while that interface exists.
 */
#include "platform/net_address.h"

#include <algorithm>

#include "platform/net_interfaces.h"
#include "platform/net_literals.h"

namespace qv::net {

bool Address::IsAny() const {
  // Only the family's own bytes count: the first 4 for IPv4, all 16 for IPv6.
  const auto end = bytes.begin() + (family == Family::V6 ? 16 : 4);
  return family != Family::None && std::all_of(bytes.begin(), end, [](auto b) { return b == 0; });
}

bool Address::IsMulticast() const {
  if (family == Family::V4) return (bytes[0] & 0xF0) == 0xE0;
  return family == Family::V6 && bytes[0] == 0xFF;
}

std::optional<Address> ParseAddress(const std::string& text) {
  Address address;
  const std::size_t percent = text.find('%');
  // Without a '%' percent is npos, and substr then takes the whole text.
  const std::string host = text.substr(0, percent);
  if (LiteralToBytes(Address::Family::V4, host, address.bytes.data())) {
    address.family = Address::Family::V4;
  } else if (LiteralToBytes(Address::Family::V6, host, address.bytes.data())) {
    address.family = Address::Family::V6;
  } else {
    return std::nullopt;
  }
  if (percent == std::string::npos) return address;
  // A zone belongs to an IPv6 address alone, and names an interface there now.
  address.scope = InterfaceIndex(text.substr(percent + 1));
  if (address.family != Address::Family::V6 || address.scope == 0) return std::nullopt;
  return address;
}

std::string AddressText(const Address& address) {
  std::string text = BytesToLiteral(address.family, address.bytes.data());
  if (address.scope != 0) {
    text += '%';
    text += std::to_string(address.scope);
  }
  return text;
}

std::string EndpointText(const Address& address) {
  const bool v6 = address.family == Address::Family::V6;
  std::string text = v6 ? "[" : "";
  text += AddressText(address);
  text += v6 ? "]:" : ":";
  text += std::to_string(address.port);
  return text;
}

}  // namespace qv::net
