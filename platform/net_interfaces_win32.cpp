// The network interfaces (Windows: the IP Helper's adapters and routes).
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <ws2tcpip.h>

#include <charconv>
#include <vector>

#include "platform/interface_address.h"
#include "platform/net_interfaces.h"
#include "platform/sockaddr.h"

namespace qv::net {

std::uint32_t InterfaceIndex(const std::string& name) {
  std::uint32_t index = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
  // As a whole number the name is an index and must belong to an interface; anything else, "2a"
  // for instance, is looked up as a name.
  if (!name.empty() && error == std::errc() && end == name.data() + name.size()) {
    return InterfaceName(index).empty() ? 0 : index;
  }
  return ::if_nametoindex(name.c_str());
}

std::string InterfaceName(std::uint32_t index) {
  char name[IF_MAX_STRING_SIZE + 1] = {};
  return ::if_indextoname(index, name) == nullptr ? std::string() : std::string(name);
}

namespace {

// The adapter of the index for the family, as the IP Helper lists them; found or not.
struct Adapters {
  // Holds the whole linked list, strings and addresses included, so what Find returns is valid
  // only as long as this object.
  std::vector<std::uint8_t> buffer;

  explicit Adapters(Address::Family family) {
    ULONG size = 16 * 1024;
    // Set to the overflow result so that the loop runs a first time.
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
      buffer.resize(size);
      // When the buffer is too small the call writes the size it needs into size, and the next
      // round allocates that. The list can grow between two calls, hence more than one retry, with
      // a limit of three attempts.
      result = ::GetAdaptersAddresses(
          static_cast<ULONG>(SystemFamily(family)),
          GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
          reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    // An empty buffer marks failure, and Find then answers null without reading it.
    if (result != NO_ERROR) buffer.clear();
  }

  const IP_ADAPTER_ADDRESSES* Find(std::uint32_t index, Address::Family family) const {
    if (buffer.empty()) return nullptr;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter != nullptr; adapter = adapter->Next) {
      // Windows keeps a separate index for each family on an adapter, so the one compared has to
      // match the family asked for.
      const DWORD adapterIndex =
          family == Address::Family::V6 ? adapter->Ipv6IfIndex : adapter->IfIndex;
      if (adapterIndex == index) return adapter;
    }
    return nullptr;
  }
};

}  // namespace

// The list was requested for one family, so a first unicast address is already one of that family.
bool InterfaceUsable(std::uint32_t index, Address::Family family) {
  const Adapters adapters(family);
  const IP_ADAPTER_ADDRESSES* adapter = adapters.Find(index, family);
  return adapter != nullptr && adapter->OperStatus == IfOperStatusUp &&
         adapter->FirstUnicastAddress != nullptr;
}

// The adapter's state is not looked at, so one that is down can still give its address.
std::optional<Address> InterfaceAddress(std::uint32_t index, Address::Family family) {
  const Adapters adapters(family);
  const IP_ADAPTER_ADDRESSES* adapter = adapters.Find(index, family);
  if (adapter == nullptr || adapter->FirstUnicastAddress == nullptr) return std::nullopt;
  return FromSockaddr(adapter->FirstUnicastAddress->Address.lpSockaddr);
}

std::uint32_t RouteInterface(const Address& destination) {
  sockaddr_storage system{};
  // A length of 0 means the address has no system form, and is answered like a missing route.
  if (ToSockaddr(destination, system) == 0) return 0;
  DWORD index = 0;
  // This asks the routing table directly, so no socket is opened and nothing is sent.
  return ::GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&system), &index) == NO_ERROR ? index : 0;
}

}  // namespace qv::net
