// The network interfaces (POSIX: if_nametoindex and getifaddrs).
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <memory>

#include "platform/interface_address.h"
#include "platform/net_interfaces.h"
#include "platform/sockaddr.h"

namespace qv::net {
namespace {

struct FreeAddresses {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};
using AddressList = std::unique_ptr<ifaddrs, FreeAddresses>;

// Null when the system gives no list; otherwise the caller owns it, and entries are valid only
// while it lives.
AddressList Addresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return nullptr;
  return AddressList(list);
}

// Closes the descriptor on every way out of the scope; a failed open (-1) is left alone.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::uint32_t InterfaceIndex(const std::string& name) {
  std::uint32_t index = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
  // The digits must make up the whole name: "2" is taken as an index, while "2a" or a number too
  // large for 32 bits is looked up as a name.
  if (!name.empty() && error == std::errc() && end == name.data() + name.size()) {
    // An index counts only if an interface has it now.
    return InterfaceName(index).empty() ? 0 : index;
  }
  return ::if_nametoindex(name.c_str());
}

std::string InterfaceName(std::uint32_t index) {
  char name[IF_NAMESIZE] = {};
  return ::if_indextoname(index, name) == nullptr ? std::string() : std::string(name);
}

namespace {

// The first address of the family on the interface, up or not.
std::optional<Address> FirstAddress(std::uint32_t index, Address::Family family, bool up) {
  const std::string name = InterfaceName(index);
  const AddressList list = Addresses();
  if (name.empty() || !list) return std::nullopt;
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    // An interface has one entry per address, and ifa_addr may be null, so that is tested before
    // the family is read. With up set, entries without IFF_UP are passed over.
    if (entry->ifa_addr != nullptr && name == entry->ifa_name &&
        (!up || (entry->ifa_flags & IFF_UP) != 0) &&
        entry->ifa_addr->sa_family == SystemFamily(family)) {
      return FromSockaddr(entry->ifa_addr);
    }
  }
  return std::nullopt;
}

}  // namespace

bool InterfaceUsable(std::uint32_t index, Address::Family family) {
  return FirstAddress(index, family, true).has_value();
}

// Unlike InterfaceUsable, this also answers for an interface that is down.
std::optional<Address> InterfaceAddress(std::uint32_t index, Address::Family family) {
  return FirstAddress(index, family, false);
}

// A datagram socket connected to the address sends nothing, and learns the source address its
// route gives; the interface is the one that holds that address.
std::uint32_t RouteInterface(const Address& destination) {
  const Descriptor probe{::socket(SystemFamily(destination.family), SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  Address target = destination;
  // The probe uses a fixed port in its own copy, whatever port the destination carries.
  target.port = 9;
  sockaddr_storage system{};
  const int length = ToSockaddr(target, system);
  if (probe.fd < 0 || length == 0 ||
      ::connect(probe.fd, reinterpret_cast<const sockaddr*>(&system),
                static_cast<socklen_t>(length)) != 0) {
    return 0;
  }
  // The same storage is used again: from here it holds the socket's local address, not the
  // destination.
  socklen_t localLength = sizeof system;
  if (::getsockname(probe.fd, reinterpret_cast<sockaddr*>(&system), &localLength) != 0) return 0;
  Address local = FromSockaddr(reinterpret_cast<const sockaddr*>(&system));
  // Address equality compares every field, so port and scope are evened out on both sides, leaving
  // family and bytes to decide.
  local.port = 0;
  const AddressList list = Addresses();
  // A null list simply ends the loop at once, and the answer is 0.
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != SystemFamily(local.family)) {
      continue;
    }
    Address held = FromSockaddr(entry->ifa_addr);
    held.port = 0;
    held.scope = local.scope;
    if (held == local) return ::if_nametoindex(entry->ifa_name);
  }
  return 0;
}

}  // namespace qv::net
