#include "relay/group_memberships.h"

#include "platform/net_interfaces.h"
#include "relay/log.h"

namespace qv::relay {

std::optional<GroupOption> ParseGroupOption(const std::string& text) {
  const std::size_t percent = text.rfind('%');
  const std::optional<net::Address> group = net::ParseAddress(text.substr(0, percent));
  if (!group || !group->IsMulticast()) return std::nullopt;
  GroupOption option{*group, percent == std::string::npos ? "" : text.substr(percent + 1)};
  if (percent != std::string::npos && option.interface.empty()) return std::nullopt;
  return option;
}

GroupMemberships::GroupMemberships(net::SocketHandle socket, std::vector<GroupOption> groups,
                                   const net::Address& source)
    : m_socket(socket), m_source(source) {
  for (GroupOption& group : groups) {
    Membership& membership = m_memberships.emplace_back();
    membership.option = std::move(group);
  }
  if (!m_watch.Watching()) {
    Log("no news of the network here: a group lost with its interface is not taken again");
  }
  Review();
}

void GroupMemberships::TakeNews() {
  if (m_watch.TakeNews()) Review();
}

// The interface the group is to be taken on now: the one named, or the one the system routes
// the group's datagrams through; 0 when that one cannot carry them now.
std::uint32_t GroupMemberships::Target(const Membership& membership) const {
  const net::Address& group = membership.option.group;
  const std::uint32_t index = membership.option.interface.empty()
                                  ? net::RouteInterface(group)
                                  : net::InterfaceIndex(membership.option.interface);
  return index != 0 && net::InterfaceUsable(index, group.family) ? index : 0;
}

// "multicast group 239.192.0.1 from 192.0.2.1 on eth0 (the system's choice)"
std::string GroupMemberships::Describe(const Membership& membership,
                                       const std::string& interface) const {
  std::string text = "multicast group " + net::AddressText(membership.option.group);
  if (m_source.family != net::Address::Family::None) text += " from " + net::AddressText(m_source);
  text += " on " + interface;
  if (membership.option.interface.empty()) text += " (the system's choice)";
  return text;
}

void GroupMemberships::Review() {
  for (Membership& membership : m_memberships) {
    const std::uint32_t target = Target(membership);
    const net::Address& group = membership.option.group;
    if (membership.joined != 0 && membership.joined != target) {
      // An interface that went away took the membership with it: the leave may fail.
      net::LeaveGroup(m_socket, group, membership.joined, m_source);
      const bool gone = net::InterfaceName(membership.joined) != membership.joinedName;
      Log("left " + Describe(membership, membership.joinedName) + ": the interface " +
          (gone ? "went away" : "is down or lost its address"));
      membership.joined = 0;
    }
    if (target == 0 || membership.joined == target) {
      if (target == 0 && !membership.everJoined && !membership.waitLogged) {
        const std::string& named = membership.option.interface;
        Log(Describe(membership, named.empty() ? "a routed interface" : named) +
            ": not there, down or without an address; joining it when it is");
        membership.waitLogged = true;
      }
      continue;
    }
    const std::string name = net::InterfaceName(target);
    if (const int error = net::JoinGroup(m_socket, group, target, m_source); error != 0) {
      if (error != membership.failure) {
        Log("Can't join " + Describe(membership, name) + ": " + net::ErrorText(error));
      }
      membership.failure = error;
      continue;
    }
    Log((membership.everJoined ? "rejoined " : "joined ") + Describe(membership, name));
    membership.joined = target;
    membership.joinedName = name;
    membership.everJoined = true;
    membership.failure = 0;
  }
}

}  // namespace qv::relay
