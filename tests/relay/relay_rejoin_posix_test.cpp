// The relay's multicast membership through what a ship's network does to an interface: down and
// up, its address removed and added back, the interface deleted and made again under its name (a
// new index, as a replugged adapter gets). The relay runs in a network namespace of the test's
// own and the sender in a second one, joined by a veth pair: the kernel drops multicast that
// comes from one of its own addresses.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/relay/relay_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/pty.h"
#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

constexpr const char* kPrefix = "qvrejoin";
constexpr const char* kGroup = "239.192.0.1";
constexpr const char* kRelayAddress = "10.213.0.1/24";
constexpr const char* kSenderAddress = "10.213.0.2";

bool Ip(const std::vector<std::string>& words) {
  std::vector<std::string> command = {"ip"};
  command.insert(command.end(), words.begin(), words.end());
  return RunChild(command).exitCode == 0;
}

// The namespaces of runs that ended without removing theirs (their process is gone).
void RemoveStaleNamespaces() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPrefix)) continue;
    const std::string pid =
        name.substr(std::string(kPrefix).size(), name.find('-') - std::string(kPrefix).size());
    if (::kill(std::stoi(pid), 0) != 0) Ip({"netns", "del", name});
  }
}

// Two namespaces, the relay's and the sender's, joined by a veth pair; removed when the object
// goes, and by the next run when this one was killed.
class TwoNamespaces {
 public:
  // withLink: the veth pair made at once; otherwise by MakeLink.
  explicit TwoNamespaces(bool withLink = true) {
    RemoveStaleNamespaces();
    const std::string id = std::to_string(::getpid());
    relay = kPrefix + id + "-r";
    sender = kPrefix + id + "-s";
    relayLink = "qvr" + id;
    senderLink = "qvs" + id;
    made = Ip({"netns", "add", relay}) && Ip({"netns", "add", sender}) &&
           Ip({"-n", relay, "link", "set", "lo", "up"}) && (!withLink || MakeLink());
  }
  ~TwoNamespaces() {
    Ip({"netns", "del", relay});
    Ip({"netns", "del", sender});
  }
  TwoNamespaces(const TwoNamespaces&) = delete;
  TwoNamespaces& operator=(const TwoNamespaces&) = delete;

  // The pair made (again), addressed and up.
  bool MakeLink() const {
    return Ip({"link", "add", relayLink, "netns", relay, "type", "veth", "peer", "name", senderLink,
               "netns", sender}) &&
           Ip({"-n", relay, "addr", "add", kRelayAddress, "dev", relayLink}) &&
           Ip({"-n", sender, "addr", "add", std::string(kSenderAddress) + "/24", "dev",
               senderLink}) &&
           Ip({"-n", relay, "link", "set", relayLink, "up"}) &&
           Ip({"-n", sender, "link", "set", senderLink, "up"}) &&
           Ip({"-n", sender, "route", "add", "224.0.0.0/4", "dev", senderLink});
  }

  std::string relay, sender, relayLink, senderLink;
  bool made = false;
};

// One datagram to the group from the sender's namespace, sent by a forked copy of the test; the
// namespace routes multicast through the veth (qemu's user mode passes no IP_MULTICAST_IF on).
bool SendFrom(const std::string& space, std::uint16_t port, const std::string& text) {
  const ForkedResult sent = RunForked([&](int) {
    const int fd = ::open(("/run/netns/" + space).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) return 1;
    UdpPeer peer(kSenderAddress);
    peer.SendTo(kGroup, port, ToBytes(text));
    return 0;
  });
  return WIFEXITED(sent.status) && WEXITSTATUS(sent.status) == 0;
}

// Sends until a datagram comes through, a bounded number of times: a link that has just come
// up may take a moment to carry anything.
bool Flows(const TwoNamespaces& spaces, Pty& pty, std::uint16_t port, const std::string& text) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (!SendFrom(spaces.sender, port, text)) return false;
    if (pty.Read(text.size(), std::chrono::milliseconds(250)) == ToBytes(text)) {
      pty.Drain();
      return true;
    }
  }
  return false;
}

std::size_t Count(const std::string& log, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// Waits until the log holds text count times, at most 20 s.
bool WaitForCount(RelayUnderTest& relay, const std::string& text, std::size_t count) {
  for (int look = 0; look < 2000 && Count(relay.Log(), text) < count; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Count(relay.Log(), text) == count;
}

TEST(RelayMulticast, TakesTheGroupAgainWheneverTheInterfaceComesBack) {
  if (::geteuid() != 0 || !CanRun("ip")) GTEST_SKIP() << "network namespaces need root and ip";
  TwoNamespaces spaces;
  ASSERT_TRUE(spaces.made) << "the namespaces and their veth pair";
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  const std::string membership =
      std::string("multicast group ") + kGroup + " on " + spaces.relayLink;
  RelayUnderTest relay({"--port", std::to_string(port), "--device", pty.DevicePath(),
                        "--no-converter", "--group", std::string(kGroup) + "%" + spaces.relayLink},
                       RelayUnderTest::Streams::Logged, {"ip", "netns", "exec", spaces.relay});
  ASSERT_TRUE(relay.WaitForLog("joined " + membership)) << relay.Log();
  ASSERT_TRUE(Flows(spaces, pty, port, "first\n")) << relay.Log();

  struct Step {
    const char* name;
    std::vector<std::vector<std::string>> lose, regain;  // ip's words
    const char* why;                                     // the loss as logged
  };
  const std::string& r = spaces.relay;
  const std::string& link = spaces.relayLink;
  const Step steps[] = {
      {"down and up",
       {{"-n", r, "link", "set", link, "down"}},
       {{"-n", r, "link", "set", link, "up"}},
       "is down or lost its address"},
      {"address removed and added",
       {{"-n", r, "addr", "del", kRelayAddress, "dev", link}},
       {{"-n", r, "addr", "add", kRelayAddress, "dev", link}},
       "is down or lost its address"},
      {"deleted and made again", {{"-n", r, "link", "del", link}}, {}, "went away"},
  };
  std::size_t done = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (const auto& words : step.lose) ASSERT_TRUE(Ip(words));
    ++done;
    EXPECT_TRUE(WaitForCount(relay, "left " + membership, done)) << relay.Log();
    EXPECT_NE(relay.Log().find("left " + membership + ": the interface " + step.why),
              std::string::npos)
        << relay.Log();
    for (const auto& words : step.regain) ASSERT_TRUE(Ip(words));
    if (step.regain.empty()) {
      ASSERT_TRUE(spaces.MakeLink());
    }
    EXPECT_TRUE(WaitForCount(relay, "rejoined " + membership, done)) << relay.Log();
    EXPECT_TRUE(Flows(spaces, pty, port, std::string("after ") + step.name + "\n")) << relay.Log();
  }
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
}

std::vector<std::string> RelayOptions(std::uint16_t port, const Pty& pty,
                                      const std::string& group) {
  return {"--port", std::to_string(port), "--device", pty.DevicePath(), "--no-converter", "--group",
          group};
}

TEST(RelayMulticast, JoinsOnTheInterfaceTheSystemRoutesTheGroupThrough) {
  if (::geteuid() != 0 || !CanRun("ip")) GTEST_SKIP() << "network namespaces need root and ip";
  TwoNamespaces spaces;
  ASSERT_TRUE(spaces.made) << "the namespaces and their veth pair";
  ASSERT_TRUE(Ip({"-n", spaces.relay, "route", "add", "224.0.0.0/4", "dev", spaces.relayLink}));
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(RelayOptions(port, pty, kGroup), RelayUnderTest::Streams::Logged,
                       {"ip", "netns", "exec", spaces.relay});
  EXPECT_TRUE(relay.WaitForLog(std::string("joined multicast group ") + kGroup + " on " +
                               spaces.relayLink + " (the system's choice)"))
      << relay.Log();
  EXPECT_TRUE(Flows(spaces, pty, port, "routed\n")) << relay.Log();
}

TEST(RelayMulticast, JoinsAnInterfaceThatAppearsAfterTheStart) {
  if (::geteuid() != 0 || !CanRun("ip")) GTEST_SKIP() << "network namespaces need root and ip";
  TwoNamespaces spaces(false);
  ASSERT_TRUE(spaces.made) << "the namespaces";
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  const std::string membership =
      std::string("multicast group ") + kGroup + " on " + spaces.relayLink;
  RelayUnderTest relay(RelayOptions(port, pty, std::string(kGroup) + "%" + spaces.relayLink),
                       RelayUnderTest::Streams::Logged, {"ip", "netns", "exec", spaces.relay});
  ASSERT_TRUE(relay.WaitForLog(membership + ": not there, down or without an address; joining it "
                                            "when it is"))
      << relay.Log();
  ASSERT_TRUE(spaces.MakeLink());
  EXPECT_TRUE(WaitForCount(relay, "joined " + membership, 1)) << relay.Log();
  EXPECT_TRUE(Flows(spaces, pty, port, "late\n")) << relay.Log();
  EXPECT_EQ(Count(relay.Log(), "rejoined"), 0u) << "the first join is no rejoin: " << relay.Log();
}

}  // namespace
}  // namespace qv::test
