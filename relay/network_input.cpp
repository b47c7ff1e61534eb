/*
 * Turns the network options from text into addresses, groups and prefixes, then refuses
 * combinations that one socket cannot serve. ReadNetworkInput fills its result as it goes, so
 * after an error the result is only partly filled, and it should start out fresh because groups
 * are appended. ListeningText words the outcome for the log.
 */
#include "relay/network_input.h"

#include <algorithm>

namespace qv::relay {
namespace {

net::Address Any(net::Address::Family family) {
  net::Address any;
  any.family = family;
  return any;
}

}  // namespace

std::optional<std::string> ReadNetworkInput(const Options& options, NetworkInput& input) {
  using Family = net::Address::Family;
  // The parse results here and below are dereferenced unchecked: the texts must have passed the
  // same parsers in ParseOptions.
  for (const std::string& text : options.groups) input.groups.push_back(*ParseGroupOption(text));
  const bool v6Group =
      std::any_of(input.groups.begin(), input.groups.end(),
                  [](const GroupOption& g) { return g.group.family == Family::V6; });
  if (options.listen.empty()) {
    // An IPv6 group needs a socket of both families; anything else the dialog's socket.
    if (v6Group) input.listen = Any(Family::V6);
  } else if (const std::optional<net::Address> address = net::ParseAddress(options.listen)) {
    // An address is tried first, so only text that is not one counts as an interface name.
    input.listen = *address;
  } else {
    // An interface name: both families on it.
    input.listen = Any(Family::V6);
    input.listenInterface = options.listen;
  }
  if (!input.groups.empty() && input.listen.family != Family::None && !input.listen.IsAny()) {
    return "--group: the socket takes a group's datagrams when it listens on every address "
           "(--listen 0.0.0.0, :: or an interface name), not on " +
           options.listen;
  }
  if (v6Group && input.listen.family == Family::V4) {
    return "--group: an IPv6 group needs an IPv6 socket (--listen ::)";
  }
  if (!options.source.empty()) {
    input.source = *net::ParseAddress(options.source);
    if (input.groups.empty()) return "--source: the source of the groups given with --group";
    // One source has one family, so a mix of IPv4 and IPv6 groups cannot be combined with it.
    for (const GroupOption& group : input.groups) {
      if (group.group.family != input.source.family) {
        return "--source: " + options.source + " and the group " + net::AddressText(group.group) +
               " are of different families";
      }
    }
  }
  if (!options.allow.empty()) {
    std::vector<Prefix> prefixes;
    for (const std::string& text : options.allow) prefixes.push_back(*ParsePrefix(text));
    input.allow.emplace(std::move(prefixes));
  }
  return std::nullopt;
}

std::string ListeningText(const net::Address& bound, const std::string& interface) {
  std::string text = net::EndpointText(bound);
  if (bound.family == net::Address::Family::V6 && bound.IsAny()) text += " (IPv6 and IPv4)";
  if (!interface.empty()) text += " on " + interface;
  return text;
}

}  // namespace qv::relay
