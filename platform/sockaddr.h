// Our addresses as the system's socket addresses and back (internal). Both socket libraries name
// the fields alike, so one file serves both; it comes after the system's socket headers.
#pragma once

#include <cstring>

#include "platform/net_address.h"

namespace qv::net {

// Fills storage and gives the length the system expects; 0 for an address of no family.
inline int ToSockaddr(const Address& address, sockaddr_storage& storage) {
  std::memset(&storage, 0, sizeof storage);
  if (address.family == Address::Family::V4) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(address.port);
    std::memcpy(&v4.sin_addr, address.bytes.data(), 4);
    return sizeof v4;
  }
  if (address.family == Address::Family::V6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(address.port);
    v6.sin6_scope_id = address.scope;
    std::memcpy(&v6.sin6_addr, address.bytes.data(), 16);
    return sizeof v6;
  }
  return 0;
}

// An IPv4 sender on a socket that takes both families comes as ::ffff:a.b.c.d; it is given as
// the IPv4 address it is.
inline Address FromSockaddr(const sockaddr* system) {
  Address address;
  if (system->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(system);
    address.family = Address::Family::V4;
    address.port = ntohs(v4->sin_port);
    std::memcpy(address.bytes.data(), &v4->sin_addr, 4);
  } else if (system->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(system);
    static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v6->sin6_addr);
    address.port = ntohs(v6->sin6_port);
    if (std::memcmp(bytes, kMapped, sizeof kMapped) == 0) {
      address.family = Address::Family::V4;
      std::memcpy(address.bytes.data(), bytes + 12, 4);
    } else {
      address.family = Address::Family::V6;
      address.scope = v6->sin6_scope_id;
      std::memcpy(address.bytes.data(), bytes, 16);
    }
  }
  return address;
}

inline int SystemFamily(Address::Family family) {
  return family == Address::Family::V6 ? AF_INET6 : AF_INET;
}

}  // namespace qv::net
