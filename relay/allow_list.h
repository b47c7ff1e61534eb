// The senders the relay takes datagrams from, as --allow names them, and the log of the others.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/net_address.h"

namespace qv::relay {

struct Prefix {
  net::Address address;  // the bits past the prefix are 0
  unsigned bits = 0;
};

// "192.0.2.0/24", "2001:db8::/32", or a bare address meaning that one host; nothing when the
// text is not one of them.
std::optional<Prefix> ParsePrefix(const std::string& text);

class AllowList {
 public:
  explicit AllowList(std::vector<Prefix> prefixes) : m_prefixes(std::move(prefixes)) {}

  // Whether the sender (its port aside) lies in one of the prefixes.
  bool Allows(const net::Address& sender) const;

 private:
  std::vector<Prefix> m_prefixes;
};

// The log of refused datagrams: the first from each sender not yet named, with its address, and
// never more than one line a minute, so that a flood from many senders cannot flood the log.
class RefusalLog {
 public:
  using Clock = std::chrono::steady_clock;

  void Refused(const net::Address& sender, Clock::time_point now);

 private:
  std::vector<net::Address> m_named;  // the senders named so far, as many as kMaxNamed
  std::optional<Clock::time_point> m_lastLine;
};

}  // namespace qv::relay
