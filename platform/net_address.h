// Network addresses of either family, as the socket library takes and gives them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qv::net {

struct Address {
  enum class Family : std::uint8_t { None, V4, V6 };

  Family family = Family::None;  // None: no address given
  std::uint16_t port = 0;
  std::uint32_t scope = 0;               // IPv6: the interface of a link-local address (0: none)
  std::array<std::uint8_t, 16> bytes{};  // network order; IPv4 in the first four

  bool operator==(const Address&) const = default;
  // 0.0.0.0 or ::
  bool IsAny() const;
  // 224.0.0.0/4 or ff00::/8
  bool IsMulticast() const;
  // The bits of the address: 32 or 128.
  unsigned Bits() const { return family == Family::V6 ? 128 : 32; }
};

// An IPv4 or IPv6 literal ("192.0.2.7", "2001:db8::1", "fe80::1%2" with an interface index);
// nothing when the text is not one.
std::optional<Address> ParseAddress(const std::string& text);
// The address as its literal, without the port: "192.0.2.7", "2001:db8::1".
std::string AddressText(const Address& address);
// With the port: "192.0.2.7:2000", "[2001:db8::1]:2000".
std::string EndpointText(const Address& address);

}  // namespace qv::net
