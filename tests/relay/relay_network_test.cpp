// Where the relay listens and whom it takes datagrams from: IPv6, both families on one socket,
// one address, a multicast group, the allow list; each row's datagrams sent from real sockets on
// loopback, and what reached the line and the counters checked.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/relay/relay_test_support.h"
#include "tests/support/platform.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

struct Datagram {
  const char* from;  // the sender's address
  const char* to;
  const char* text;
  bool relayed;
  bool multicast = false;  // sent through the interface that holds `from`, looped back
};

struct NetworkCase {
  const char* name;
  // The options besides the port, the line, --no-converter and --stats 1.
  std::function<std::vector<std::string>(const TempDir&)> options;
  std::vector<Datagram> datagrams;
  const char* logged;  // a line the log holds once
  // The count of the counters' allow list clause; nothing: the clause is not there.
  std::optional<unsigned> refused;
  Runs runs = Runs::Everywhere;
};

void PrintTo(const NetworkCase& row, std::ostream* out) { *out << row.name; }

std::function<std::vector<std::string>(const TempDir&)> Given(std::vector<std::string> options) {
  return [options](const TempDir&) { return options; };
}

// Rows with senders on loopback addresses other than 127.0.0.1. Wine binds a socket to a local
// address as to that address's interface, so its datagrams leave from 127.0.0.1 whatever the
// address: the families tell senders apart there (allow_list_ipv6, allow_list_ipv4_prefix).
constexpr Runs kOtherSenders = Runs::LinuxOnly;

const NetworkCase kNetworkCases[] = {
    {"ipv6_loopback",
     Given({"--listen", "::1"}),
     {{"::1", "::1", "six\n", true}},
     "listening on [::1]:",
     std::nullopt},
    {"both_families_on_one_socket",
     Given({"--listen", "::"}),
     {{"127.0.0.1", "127.0.0.1", "four on six\n", true}, {"::1", "::1", "six\n", true}},
     "(IPv6 and IPv4)",
     std::nullopt},
    {"one_address_takes_nothing_sent_to_another",
     Given({"--listen", "127.0.0.1"}),
     {{"127.0.0.1", "127.0.0.2", "elsewhere\n", false}, {"127.0.0.1", "127.0.0.1", "here\n", true}},
     "listening on 127.0.0.1:",
     std::nullopt},
    {"every_ipv4_address_by_default",
     Given({}),
     {{"127.0.0.1", "127.0.0.2", "any\n", true}},
     "listening on 0.0.0.0:",
     std::nullopt},
    {"multicast_group_on_lo",
     Given({"--group", "239.255.77.1%lo"}),
     {{"127.0.0.1", "239.255.77.1", "to the group\n", true, true}},
     "joined multicast group 239.255.77.1 on lo",
     std::nullopt,
     // Wine's relay joins on loopback (1) and takes a Linux sender's multicast, but a sender under
     // Wine puts none on loopback.
     Runs::LinuxOnly},
    {"source_specific_group_on_lo",
     Given({"--group", "232.7.7.7%lo", "--source", "127.0.0.1"}),
     {{"127.0.0.2", "232.7.7.7", "another source\n", false, true},
      {"127.0.0.1", "232.7.7.7", "the source\n", true, true}},
     "joined multicast group 232.7.7.7 from 127.0.0.1 on lo",
     std::nullopt,
     Runs::LinuxOnly},
    {"allow_list_inside_and_outside",
     Given({"--allow", "127.0.0.0/30"}),
     {{"127.0.0.9", "127.0.0.1", "outside\n", false}, {"127.0.0.2", "127.0.0.1", "inside\n", true}},
     "refused a datagram from 127.0.0.9: not in the allow list",
     1,
     kOtherSenders},
    {"allow_list_ipv6",
     Given({"--listen", "::", "--allow", "::1/128"}),
     {{"127.0.0.1", "127.0.0.1", "four\n", false}, {"::1", "::1", "six\n", true}},
     "refused a datagram from 127.0.0.1: not in the allow list",
     1},
    {"allow_list_ipv4_prefix",
     Given({"--listen", "::", "--allow", "127.0.0.0/8", "--allow", "::2"}),
     {{"::1", "::1", "six\n", false}, {"127.0.0.1", "127.0.0.1", "four\n", true}},
     "refused a datagram from ::1: not in the allow list",
     1},
    {"allow_list_single_host",
     Given({"--allow", "127.0.0.3"}),
     {{"127.0.0.4", "127.0.0.1", "not you\n", false},
      {"127.0.0.4", "127.0.0.1", "nor now\n", false},
      {"127.0.0.3", "127.0.0.1", "you\n", true}},
     "refused a datagram from 127.0.0.4: not in the allow list",
     2,
     kOtherSenders},
    {"allow_list_lines_in_config_file",
     [](const TempDir& folder) {
       const std::filesystem::path config = folder.Path() / "relay.conf";
       std::ofstream(config) << "listen=::\nallow=127.0.0.5\nallow=::1\n";
       return std::vector<std::string>{"--config", HostPath(config.string())};
     },
     {{"127.0.0.6", "127.0.0.1", "no\n", false},
      {"127.0.0.5", "127.0.0.1", "yes\n", true},
      {"::1", "::1", "yes too\n", true}},
     "refused a datagram from 127.0.0.6: not in the allow list",
     1,
     kOtherSenders},
};

// The counters line the stats print once every datagram was taken.
std::string CountersLine(const NetworkCase& row) {
  std::size_t count = 0, bytes = 0;
  for (const Datagram& datagram : row.datagrams) {
    if (!datagram.relayed) continue;
    ++count;
    bytes += std::string(datagram.text).size();
  }
  const auto counted = [](std::size_t value, const char* noun) {
    return std::to_string(value) + " " + noun + (value == 1 ? "" : "s");
  };
  const std::string n = std::to_string(count);
  return "received " + counted(count, "datagram") + " (" + counted(bytes, "byte") + "), written " +
         n + " (" + counted(bytes, "byte") +
         "), not sent 0, dropped 0, dropped by the system 0 (receive buffer full)" +
         (row.refused ? ", refused by the allow list " + std::to_string(*row.refused) : "") + "\n";
}

class RelayNetworkInput : public ::testing::TestWithParam<NetworkCase> {};

TEST_P(RelayNetworkInput, RelaysWhatItShouldAndCountsTheRest) {
  const NetworkCase& row = GetParam();
  if (!RunsHere(row.runs)) GTEST_SKIP() << "not on " << PlatformName();
  TempDir folder("qv-relay-");
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  std::vector<std::string> options = {"--port", std::to_string(port), "--no-converter", "--stats",
                                      "1"};
  for (const std::string& option : LineOptions(pty)) options.push_back(option);
  for (const std::string& option : row.options(folder)) options.push_back(option);
  RelayUnderTest relay(options);
  ASSERT_TRUE(relay.WaitForLog("listening on ")) << relay.Log();
  std::string expected;
  for (const Datagram& datagram : row.datagrams) {
    UdpPeer sender(datagram.from);
    if (datagram.multicast && !sender.MulticastThrough(datagram.from)) {
      GTEST_SKIP() << "the system takes no IP_MULTICAST_IF here (qemu's user mode)";
    }
    sender.SendTo(datagram.to, port, ToBytes(datagram.text));
    if (datagram.relayed) expected += datagram.text;
  }
  EXPECT_EQ(pty.Read(expected.size()), ToBytes(expected));
  EXPECT_TRUE(relay.WaitForLog(CountersLine(row))) << relay.Log();
  const std::string log = relay.Log();
  EXPECT_NE(log.find(row.logged), std::string::npos) << log;
  EXPECT_EQ(log.find(row.logged), log.rfind(row.logged)) << "logged once: " << log;
  EXPECT_TRUE(pty.Drain().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayNetworkInput, ::testing::ValuesIn(kNetworkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
