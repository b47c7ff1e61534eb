// The detail lines under the boxes of a start that failed, with real parts: a port held by another
// program's socket, a port below the reserved ones opened by an ordinary user made for the test,
// a COM number 0, devices of groups the user is not in.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "engine/udp_receiver.h"
#include "tests/engine/forwarding_loop_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/system_user.h"
#include "tests/support/wait_until.h"

namespace {

using namespace qv::test::loop;
using qv::test::SystemUser;

constexpr std::uint16_t kReservedPort = 999;

class StartDetail;

struct DetailCase {
  const char* name;
  bool asUser;  // started by an ordinary user rather than by root
  // Sets the scene up and returns the one box expected; empty when the scene cannot be had here.
  std::string (*arrange)(StartDetail& test);
};
void PrintTo(const DetailCase& c, std::ostream* os) { *os << c.name; }

class StartDetail : public ForwardingLoop, public ::testing::WithParamInterface<DetailCase> {
 public:
  // The map's folders open to every user, as a home folder's configuration is to its owner.
  void OpenMapToAll() const {
    namespace fs = std::filesystem;
    const fs::perms all = fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(map.Root(), all, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(map.Root())) {
      if (entry.is_directory()) fs::permissions(entry.path(), all, fs::perm_options::add);
    }
  }
  // The device as its owner and group and mode leave it; false when they cannot be set.
  bool SetDevice(uid_t owner, gid_t group, mode_t mode) const {
    return ::chown(pty.DevicePath().c_str(), owner, group) == 0 &&
           ::chmod(pty.DevicePath().c_str(), mode) == 0;
  }
  std::string ComDenied(const std::string& advice) const {
    return "Can't open COM port. (error = 13)\nCOM3: " + map.Root() +
           "/quorvellin/dosdevices/com3 -> " + pty.DevicePath() + ": Permission denied. " + advice;
  }
  // Holds the port with socat, started by the test (root); true once it holds it.
  bool HoldPortWithSocat() {
    m_socat = std::make_unique<qv::test::ChildProcess>(
        std::vector<std::string>{"socat", "-u", "UDP4-RECV:" + std::to_string(port), "/dev/null"},
        qv::test::ChildOptions().Quiet());
    return qv::test::WaitUntil(
        [this] {
          CUdpReceiver probe;
          return probe.Open(port, 0) != CUdpReceiver::kOpened;
        },
        std::chrono::seconds(10));
  }
  pid_t SocatPid() const { return m_socat->Pid(); }
  std::string PortDetail(const std::string& rest) const {
    return "Can't create UDP socket.\nUDP port " + std::to_string(port) + ": " + rest;
  }

  SystemUser user{"user"};
  SystemUser peer{"peer"};

 private:
  std::unique_ptr<qv::test::ChildProcess> m_socat;
};

// The one box of the start, run by the user in a forked copy of the test, or by the test itself.
std::optional<std::string> StartBox(StartDetail& test, bool asUser) {
  const auto firstBox = [](qv::test::ScriptedHost& host) {
    host.Run();
    return host.messages.size() == 1 ? host.messages[0] : std::string("not one box");
  };
  if (!asUser) return firstBox(test.host);
  const qv::test::ForkedResult ended = qv::test::RunForked([&](int output) {
    if (!test.user.BecomeIt()) return 3;
    const std::string box = firstBox(test.host);
    return ::write(output, box.data(), box.size()) < 0 ? 4 : 0;
  });
  if (ended.timedOut || !WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != 0) {
    return std::nullopt;
  }
  return ended.output;
}

TEST_P(StartDetail, SaysWhatToDo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make users and set devices' owners";
  ASSERT_EQ(user.Error(), "");
  ASSERT_EQ(peer.Error(), "");
  OpenMapToAll();
  const std::string expected = GetParam().arrange(*this);
  if (expected.empty()) GTEST_SKIP() << "the scene cannot be set up here";
  EXPECT_EQ(StartBox(*this, GetParam().asUser), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, StartDetail,
    ::testing::Values(
        DetailCase{"PortHeldByAnotherProgramNamesIt", false,
                   [](StartDetail& t) {
                     if (!t.HoldPortWithSocat()) return std::string();
                     return t.PortDetail(
                         "Address already in use. The port is held by socat "
                         "(process " +
                         std::to_string(t.SocatPid()) + ")");
                   }},
        // Another user's processes are not the user's to look into: the command that names the
        // program, for an administrator.
        DetailCase{"PortHeldByAnotherUsersProgramSaysHowToFindIt", true,
                   [](StartDetail& t) {
                     if (!t.HoldPortWithSocat() || !t.SetDevice(0, 0, 0666)) return std::string();
                     return t.PortDetail(
                         "Address already in use. Another program holds it (ss "
                         "-ulpn 'sport = :" +
                         std::to_string(t.port) + "' names it)");
                   }},
        DetailCase{"ReservedPortAsAnOrdinaryUser", true,
                   [](StartDetail& t) {
                     std::ifstream first("/proc/sys/net/ipv4/ip_unprivileged_port_start");
                     int start = 0;
                     if (!(first >> start) || start != 1024 || !t.SetDevice(0, 0, 0666)) {
                       return std::string();
                     }
                     t.port = kReservedPort;
                     t.host.listenPort = kReservedPort;
                     return t.PortDetail(
                         "Permission denied. Ports below 1024 are reserved for the "
                         "administrator: use 1024 or more");
                   }},
        DetailCase{"ComNumberZero", false,
                   [](StartDetail& t) {
                     t.host.comPort = 0;
                     return std::string(
                         "Can't open COM port. (error = 2)\nCOM0: No such file or "
                         "directory. COM numbers start at 1");
                   }},
        // A pseudo-terminal as the system makes it: root's, for the tty group, which hands out
        // every terminal and so is never suggested.
        DetailCase{"DeviceOfTheTtyGroupNamesItsOwner", true,
                   [](StartDetail& t) {
                     const group* tty = ::getgrnam("tty");
                     if (tty == nullptr || !t.SetDevice(0, tty->gr_gid, 0620)) return std::string();
                     return t.ComDenied(
                         "The device belongs to root (group tty): an administrator must grant "
                         "you access to it");
                   }},
        // Joining another user's own group would give its files too.
        DetailCase{"DeviceOfAnotherUsersOwnGroupNamesItsOwner", true,
                   [](StartDetail& t) {
                     if (!t.SetDevice(t.peer.Uid(), t.peer.Gid(), 0660)) return std::string();
                     return t.ComDenied("The device belongs to " + t.peer.Name() + " (group " +
                                        t.peer.Name() +
                                        "): an administrator must grant you access to it");
                   }},
        DetailCase{"DeviceOfTheUucpGroupNamesTheGroup", true,
                   [](StartDetail& t) {
                     const group* uucp = ::getgrnam("uucp");
                     if (uucp == nullptr || !t.SetDevice(0, uucp->gr_gid, 0660)) {
                       return std::string();
                     }
                     return t.ComDenied(
                         "Add yourself to the uucp group: sudo adduser $USER uucp, then log in "
                         "again");
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
