// Where the relay takes datagrams from, as its options name it: the listening address, the
// multicast groups, the senders it takes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/net_address.h"
#include "relay/allow_list.h"
#include "relay/group_memberships.h"
#include "relay/options.h"

namespace qv::relay {

struct NetworkInput {
  net::Address listen;          // no family: every local IPv4 address
  std::string listenInterface;  // --listen named an interface: the socket takes only its traffic
  std::vector<GroupOption> groups;
  net::Address source;             // no family: the groups from any source
  std::optional<AllowList> allow;  // none: every sender
};

// The options read together; the words of what is wrong with them when they do not fit, for
// --group on a socket bound to one address, say.
std::optional<std::string> ReadNetworkInput(const Options& options, NetworkInput& input);

// How the log names where the socket listens: "0.0.0.0:2000", "[::]:2000 (IPv6 and IPv4) on eth0".
std::string ListeningText(const net::Address& bound, const std::string& interface);

}  // namespace qv::relay
