// The forwarding loop where only POSIX can put it or look: a process that runs out of
// descriptors, a device map whose folder is a link to nothing, the lines and ports the process
// holds.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/forwarding_loop_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/held_here.h"

namespace {

using namespace qv::test::loop;

// Out of descriptors: "Start Loop" fails with its box instead of hanging, and what it took is
// given back before the box, which needs descriptors of its own to be shown. Run in a child
// process whose descriptor limit leaves `free` of them.
class DescriptorsRunOut : public ForwardingLoop, public ::testing::WithParamInterface<int> {};

// Opens /dev/null until none is left, then closes `count` of those: exactly that many remain free.
std::vector<int> LeaveFree(int count) {
  std::vector<int> taken;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  for (int i = 0; i < count && !taken.empty(); ++i) {
    ::close(taken.back());
    taken.pop_back();
  }
  return taken;
}

// How many descriptors can be opened now, up to `most`.
int FreeDescriptors(int most) {
  std::vector<int> probes;
  for (int fd; static_cast<int>(probes.size()) < most &&
               (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
    probes.push_back(fd);
  }
  for (const int fd : probes) ::close(fd);
  return static_cast<int>(probes.size());
}

// 0: the box came, with the descriptors the run took given back, and nothing stayed open;
// otherwise what went wrong.
int StartWithFewDescriptors(ScriptedHost& host, int free) {
  struct BoxHost : ScriptedHost {
    int freeAtBox = -1;
    void ShowMessage(const std::string& text) override {
      ScriptedHost::ShowMessage(text);
      freeAtBox = FreeDescriptors(2);
    }
  } boxHost;
  boxHost.comPort = host.comPort;
  boxHost.listenPort = host.listenPort;
  boxHost.onPump = [](ScriptedHost& h) { h.idle = true; };
  const rlimit limit{1024, 1024};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
  const std::vector<int> taken = LeaveFree(free);
  boxHost.Run();
  if (boxHost.messages.size() != 1 || boxHost.passes != 0) return 11;
  if (boxHost.freeAtBox != free) return 12;
  if (FreeDescriptors(free + 1) != free) return 13;
  return 0;
}

TEST_P(DescriptorsRunOut, StartFailsWithItsBoxAndGivesEverythingBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own checks need descriptors of their own";
#endif
  const qv::test::ForkedResult ended =
      qv::test::RunForked([this](int) { return StartWithFewDescriptors(host, GetParam()); });
  ASSERT_FALSE(ended.timedOut) << "\"Start Loop\" hangs";
  const int status = ended.status;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit set; 11: not one box, or the loop started; "
                                       "12: the box came while the device was held; 13: left open";
}

// With none free the device does not open; with one, it does and the socket does not.
INSTANTIATE_TEST_SUITE_P(Free, DescriptorsRunOut, ::testing::Values(0, 1));

// A folder of the device map that is a link to nothing is a broken map, not a missing one: the
// port's number must not fall back to /dev/ttyS<N-1>, and the box names the link.
struct DanglingCase {
  const char* name;
  const char* folder;  // under the configuration folder
};
void PrintTo(const DanglingCase& c, std::ostream* os) { *os << c.name; }

class DanglingMapFolder : public ForwardingLoop,
                          public ::testing::WithParamInterface<DanglingCase> {};

TEST_P(DanglingMapFolder, IsTheComErrorNotAnotherPort) {
  const std::filesystem::path link = map.Root() + "/" + GetParam().folder;
  std::filesystem::remove_all(link);
  std::filesystem::create_symlink(map.Root() + "/gone", link);
  host.comPort = 9;
  host.Run();
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Can't open COM port. (error = 2)\nCOM9: " + link.string() +
                                      " -> " + map.Root() + "/gone: No such file or directory"}));
  EXPECT_EQ(host.status, "Press 'Start Loop'");
  EXPECT_TRUE(host.shown.empty());
  EXPECT_TRUE(host.idle);
}

INSTANTIATE_TEST_SUITE_P(Folders, DanglingMapFolder,
                         ::testing::Values(DanglingCase{"Map", "quorvellin/dosdevices"},
                                           DanglingCase{"ProgramFolder", "quorvellin"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Clicks queued behind a box that a handler nested in the loop shows, run by that box as it
// comes up ("End Loop", then "Start Loop" for another COM port and UDP port): while the first run
// still holds its line, the second "Start Loop" is refused and opens nothing, even though the
// loop has been told to end.
struct BoxCase {
  const char* name;
  bool nestedStart;  // the box is the refusal of a nested "Start Loop"; else "End loop first."
};
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class ClicksBehindABox : public ForwardingLoop, public ::testing::WithParamInterface<BoxCase> {
 protected:
  static constexpr unsigned kSecondCom = kCom + 1;

  // The loop's boxes take the clicks queued behind them, as a modal run that dispatched every
  // dialog's commands would.
  struct BoxHost : ScriptedHost {
    std::vector<std::function<void(ScriptedHost&)>> queued;
    void ShowMessage(const std::string& text) override {
      ScriptedHost::ShowMessage(text);
      for (const auto clicks = std::move(queued); const auto& click : clicks) click(*this);
    }
  };

  void SetUp() override {
    std::filesystem::create_symlink(second.DevicePath(), map.Root() + "/quorvellin/dosdevices/com" +
                                                             std::to_string(kSecondCom));
    boxHost.comPort = kCom;
    boxHost.listenPort = port;
    testHolds = qv::test::DescriptorsOn(second.DevicePath());
  }
  // Notes, on every pass of every loop, whether both lines or both ports are held.
  void NoteWhatIsHeld() {
    if (qv::test::DescriptorsOn(second.DevicePath()) > testHolds) secondLineOpened = true;
    if (qv::test::PortBoundHere(secondPort)) secondPortBound = true;
  }

  qv::test::Pty second;
  std::uint16_t secondPort = qv::test::FreeUdpPort();
  BoxHost boxHost;
  int testHolds = 0;  // the test's own descriptors on the second line
  bool secondLineOpened = false;
  bool secondPortBound = false;
};

TEST_P(ClicksBehindABox, StartIsRefusedWhileTheFirstLineIsHeld) {
  const auto endLoop = [](ScriptedHost& h) { h.idle = true; };
  const auto startLoop = [this](ScriptedHost& h) {
    h.comPort = kSecondCom;
    h.listenPort = secondPort;
    h.Run();
  };
  std::vector<Step> steps{Send(Pattern(5)), AwaitOutput(5), Send(Pattern(6, 5)),
                          [&, this, boxShown = false](ScriptedHost& h) mutable {
                            if (std::exchange(boxShown, true)) return true;
                            boxHost.queued = {endLoop, startLoop};
                            if (GetParam().nestedStart) {
                              h.Run();
                            } else {
                              h.ShowMessage("End loop first.");
                            }
                            return true;
                          }};
  auto script = Sequence(std::move(steps));
  boxHost.onPump = [&, this](ScriptedHost& h) {
    NoteWhatIsHeld();
    // A second loop that did start is ended at once.
    if (secondLineOpened || secondPortBound) h.idle = true;
    script(h);
  };
  boxHost.Run();
  const Bytes rest = pty.Drain();
  output.insert(output.end(), rest.begin(), rest.end());
  EXPECT_FALSE(secondLineOpened);
  EXPECT_FALSE(secondPortBound);
  EXPECT_FALSE(boxHost.watchdogFired);
  EXPECT_EQ(output, Pattern(11));
  const std::string first =
      GetParam().nestedStart ? "Loop already in progress !" : "End loop first.";
  EXPECT_EQ(boxHost.messages, (std::vector<std::string>{first, "Loop already in progress !"}));
  EXPECT_EQ(boxHost.status, "Not Active.");
  EXPECT_TRUE(boxHost.idle);
}

INSTANTIATE_TEST_SUITE_P(Boxes, ClicksBehindABox,
                         ::testing::Values(BoxCase{"LoopAlreadyInProgress", true},
                                           BoxCase{"EndLoopFirst", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
