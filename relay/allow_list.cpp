#include "relay/allow_list.h"

#include <algorithm>
#include <charconv>

#include "relay/log.h"

namespace qv::relay {
namespace {

constexpr auto kLinePeriod = std::chrono::minutes(1);
// Past this many senders named, new ones are no longer remembered (still never more than one
// line a minute).
constexpr std::size_t kMaxNamed = 1024;

// Whether the first bits of the two addresses' bytes agree.
bool SameBits(const net::Address& a, const net::Address& b, unsigned bits) {
  const unsigned whole = bits / 8;
  if (!std::equal(a.bytes.begin(), a.bytes.begin() + whole, b.bytes.begin())) return false;
  if (bits % 8 == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xFF << (8 - bits % 8));
  return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

}  // namespace

std::optional<Prefix> ParsePrefix(const std::string& text) {
  const std::size_t slash = text.find('/');
  const std::optional<net::Address> address = net::ParseAddress(text.substr(0, slash));
  if (!address || address->scope != 0) return std::nullopt;
  Prefix prefix{*address, address->Bits()};
  if (slash != std::string::npos) {
    const char* begin = text.data() + slash + 1;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(begin, end, prefix.bits);
    if (begin == end || last != end || error != std::errc() || prefix.bits > address->Bits()) {
      return std::nullopt;
    }
  }
  // 192.0.2.7/24 is 192.0.2.0/24: the host's bits are cleared.
  for (unsigned bit = prefix.bits; bit < address->Bits(); ++bit) {
    prefix.address.bytes[bit / 8] &= static_cast<std::uint8_t>(~(0x80 >> (bit % 8)));
  }
  return prefix;
}

bool AllowList::Allows(const net::Address& sender) const {
  return std::any_of(m_prefixes.begin(), m_prefixes.end(), [&sender](const Prefix& prefix) {
    return prefix.address.family == sender.family && SameBits(prefix.address, sender, prefix.bits);
  });
}

void RefusalLog::Refused(const net::Address& sender, Clock::time_point now) {
  net::Address who = sender;
  who.port = 0;
  if (std::find(m_named.begin(), m_named.end(), who) != m_named.end()) return;
  // Within the minute a new sender is not named; it is when it sends again after.
  if (m_lastLine && now - *m_lastLine < kLinePeriod) return;
  if (m_named.size() < kMaxNamed) m_named.push_back(who);
  m_lastLine = now;
  Log("refused a datagram from " + net::AddressText(who) + ": not in the allow list");
}

}  // namespace qv::relay
