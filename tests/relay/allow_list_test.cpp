// The allow list's prefixes at their edges: the last address inside and the first outside, a
// prefix that ends inside a byte, the host bits of a prefix given, the families kept apart.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/net_address.h"
#include "relay/allow_list.h"

namespace qv::test {
namespace {

struct PrefixCase {
  const char* prefix;
  const char* sender;
  bool allowed;
};

void PrintTo(const PrefixCase& row, std::ostream* out) {
  *out << row.sender << (row.allowed ? " in " : " not in ") << row.prefix;
}

const PrefixCase kPrefixCases[] = {
    {"10.0.0.0/12", "10.15.255.255", true},
    {"10.0.0.0/12", "10.16.0.0", false},
    {"10.1.2.3/12", "10.0.0.1", true},  // the host bits given are cleared
    {"192.0.2.7", "192.0.2.7", true},   // a bare address: that one host
    {"192.0.2.7", "192.0.2.6", false},
    {"0.0.0.0/0", "203.0.113.9", true},
    {"0.0.0.0/0", "::1", false},  // a prefix of one family says nothing of the other
    {"::/0", "127.0.0.1", false},
    {"2001:db8::/33", "2001:db8:7fff:ffff::1", true},
    {"2001:db8::/33", "2001:db8:8000::", false},
    {"::1", "::1", true},
    {"fe80::/10", "febf::1", true},
    {"fe80::/10", "fec0::1", false},
};

class AllowListPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(AllowListPrefix, TakesTheSendersInsideAlone) {
  const PrefixCase& row = GetParam();
  const std::optional<relay::Prefix> prefix = relay::ParsePrefix(row.prefix);
  const std::optional<net::Address> sender = net::ParseAddress(row.sender);
  ASSERT_TRUE(prefix && sender);
  EXPECT_EQ(relay::AllowList({*prefix}).Allows(*sender), row.allowed);
}

INSTANTIATE_TEST_SUITE_P(Rows, AllowListPrefix, ::testing::ValuesIn(kPrefixCases));

// Texts that are no prefix: refused when the options are read.
class AllowListRefuses : public ::testing::TestWithParam<const char*> {};

TEST_P(AllowListRefuses, TextThatIsNoPrefix) { EXPECT_FALSE(relay::ParsePrefix(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Rows, AllowListRefuses,
                         ::testing::Values("", "/8", "10.0.0.0/", "10.0.0.0/33", "::/129",
                                           "10.0.0.0/8x", "10.0.0.0/-1", "10.0.0.0/+8",
                                           "sign.example", "10.0.0.0/ 8"));

}  // namespace
}  // namespace qv::test
