// The multicast groups the relay's socket is a member of, taken again whenever the network
// changes under them: an interface that goes down and up, loses and regains its address, or is
// made again under its name (an adapter plugged back in, with a new index).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/net.h"
#include "platform/netwatch.h"

namespace qv::relay {

struct GroupOption {
  net::Address group;
  std::string interface;  // a name or an index; empty: the one the system chooses
};

// "239.192.0.1", "239.192.0.1%eth0", "ff02::1%2"; nothing when the address is not a multicast
// one.
std::optional<GroupOption> ParseGroupOption(const std::string& text);

class GroupMemberships {
 public:
  // Watches the network from now on, and joins what it can at once (Review).
  GroupMemberships(net::SocketHandle socket, std::vector<GroupOption> groups,
                   const net::Address& source);

  // Looks at each group's interface again: a membership whose interface went away, went down or
  // lost its address is left, one whose interface is usable (again, or at last) is taken. Each
  // loss and each join is logged once.
  void Review();
  // What the relay's wait watches for news of the network.
  std::intptr_t NewsHandle() const { return m_watch.Handle(); }
  // After a wait: the news taken, and the groups reviewed when there was any.
  void TakeNews();

 private:
  struct Membership {
    GroupOption option;
    std::uint32_t joined = 0;  // the interface it is taken on; 0: not taken
    std::string joinedName;
    bool everJoined = false;
    bool waitLogged = false;  // not joined yet, and said so
    int failure = 0;          // the last join's error, said once
  };

  std::uint32_t Target(const Membership& membership) const;
  std::string Describe(const Membership& membership, const std::string& interface) const;

  net::SocketHandle m_socket;
  net::Address m_source;
  std::vector<Membership> m_memberships;
  netwatch::Watch m_watch;
};

}  // namespace qv::relay
