// The main dialog on real widgets: the loop started, driven and ended through its controls.
#include "shell/bridge_dialog.h"
#include "engine/product.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "engine/forwarding_loop.h"
#include "engine/memory.h"
#include "engine/udp_receiver.h"
#include "platform/comdev.h"
#include "platform/ui/ids.h"
#include "platform/ui/testing/qt/testing.h"
#include "res/resource_ids.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/held_here.h"
#include "tests/support/pty.h"
#include "tests/support/slow_line_flood.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"

namespace {

namespace ui = qv::ui::testing;
using qv::ui::IDCANCEL;
using qv::ui::IDOK;
using Bytes = std::vector<std::uint8_t>;
// One step of a script; true when done, and the next step runs on a later pass.
using Step = std::function<bool()>;

constexpr unsigned kCom = 3;

Bytes Pattern(std::size_t size, std::uint8_t first = 0) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

class BridgeDialogTest : public qv::test::ShellTest {
 protected:
  // Runs the dialog: sets the ports, presses "Start Loop", then runs the script on the loop's
  // passes, one step per pass; the steps after the loop (as idle actions) follow.
  int Run(std::vector<Step> loopSteps, std::vector<std::function<void()>> after = {}) {
    ui::PostIdleAction([this] {
      ui::SetTextAccessibly(IDC_COM_PORT, std::to_string(kCom));
      ui::SetTextAccessibly(IDC_LISTEN_PORT,
                            listenText.empty() ? std::to_string(port) : listenText);
      ui::ClickControl(IDC_START_LOOP);
    });
    for (auto& action : after) ui::PostIdleAction(action);
    ui::PostIdleAction([] {
      if (ui::FrontDialog() != nullptr) ui::ClickControl(IDOK);
    });
    const auto started = std::chrono::steady_clock::now();
    std::size_t next = 0;
    ui::SetPumpHook([&, loopSteps](qv::ui::Dialog&) {
      if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
        ADD_FAILURE() << "watchdog: the loop ran too long";
        dialog.m_bIdle = true;
        return;
      }
      if (next < loopSteps.size() && loopSteps[next]()) ++next;
    });
    return dialog.DoModal();
  }

  Step Send(Bytes bytes) {
    return [this, bytes] {
      sender.Send(port, bytes);
      return true;
    };
  }
  Step AwaitOutput(std::size_t total) {
    return [this, total] {
      const Bytes more = pty.Drain(std::chrono::milliseconds(0));
      output.insert(output.end(), more.begin(), more.end());
      return output.size() >= total;
    };
  }
  static Step Click(int id) {
    return [id] {
      ui::ClickControl(id);
      return true;
    };
  }
  static Step Do(std::function<void()> action) {
    return [action] {
      action();
      return true;
    };
  }
  qv::test::Pty pty;
  qv::test::DeviceMap map{kCom, pty.DevicePath()};
  std::uint16_t port = qv::test::FreeUdpPort();
  qv::test::UdpSender sender;
  CBridgeDialog dialog;
  std::string listenText;  // typed into the listening port; empty: the test's port
  Bytes output;
};

TEST_F(BridgeDialogTest, OpensWithTheDefaults) {
  std::vector<std::string> seen;
  ui::PostIdleAction([&] {
    seen = {ui::GetItemText(IDC_LISTEN_PORT),
            ui::GetItemText(IDC_COM_PORT),
            std::to_string(ui::ControlCheck(IDC_BROADCAST)),
            ui::GetItemText(IDC_RECEIVED),
            ui::GetItemText(IDC_CONVERTER),
            std::to_string(ui::ControlEnabled(IDC_COM_SETTINGS))};
    ui::ClickControl(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"2000", "2", "0", "Press 'Start Loop'", "Not found.", "0"}));
}

TEST_F(BridgeDialogTest, RelaysDatagramsUntilEndLoop) {
  const Bytes first = Pattern(100);
  const Bytes second = Pattern(50, 7);
  std::string shownAfter;
  EXPECT_EQ(Run({Send(first), Send(second), AwaitOutput(150),
                 Do([&] { shownAfter = ui::GetItemText(IDC_RECEIVED); }), Click(IDC_END_LOOP)}),
            IDOK);
  Bytes expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(output, expected);
  EXPECT_EQ(shownAfter, "150 bytes");
  EXPECT_EQ(dialog.m_strStatus, "Not Active.");
  EXPECT_TRUE(boxes.empty());
}

// The status line follows a burst at once when read and on the screen by the end of the frame;
// the last text of the loop is shown after it ends.
TEST_F(BridgeDialogTest, ABurstShowsItsTotalAndTheEndOfTheLoopIsShown) {
  constexpr int kDatagrams = 200;
  std::string readBack;
  std::string shownInLoop;
  std::string shownAfter;
  Run({Do([this] {
         for (int i = 0; i < kDatagrams; ++i) sender.Send(port, Pattern(10));
       }),
       AwaitOutput(kDatagrams * 10), Do([&] {
         readBack = ui::GetItemText(IDC_RECEIVED);
         EXPECT_TRUE(ui::WaitUntilTextsShown());
         shownInLoop = ui::ShownText(IDC_RECEIVED);
       }),
       Click(IDC_END_LOOP)},
      {[&] {
        EXPECT_TRUE(ui::WaitUntilTextsShown());
        shownAfter = ui::ShownText(IDC_RECEIVED);
      }});
  EXPECT_EQ(output.size(), kDatagrams * 10u);
  EXPECT_EQ(readBack, "2000 bytes");
  EXPECT_EQ(shownInLoop, "2000 bytes");
  EXPECT_EQ(shownAfter, "Not Active.");
}

TEST_F(BridgeDialogTest, EndThenStartClickedTogetherEndsTheFirstLoopFirst) {
  // Had "Start Loop" been dispatched first, it would have been refused inside the running loop.
  Run({Do([] {
         ui::ClickControl(IDC_END_LOOP);
         ui::ClickControl(IDC_START_LOOP);
       }),
       Send(Pattern(5)), AwaitOutput(5), Click(IDC_END_LOOP)});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(output, Pattern(5));
}

TEST_F(BridgeDialogTest, StartWhileRunningIsRefusedAndTheLoopGoesOn) {
  Run({Click(IDC_START_LOOP), Send(Pattern(9)), AwaitOutput(9), Click(IDC_END_LOOP)});
  ASSERT_EQ(BoxTexts(), (std::vector<std::string>{"Loop already in progress !"}));
  // A copy of this program under another name passes that name (see CaptionFollowsTheFileName).
  const char* expected = std::getenv("QV_EXPECTED_CAPTION");
  EXPECT_EQ(boxes.front().caption, expected != nullptr ? expected : "shell_tests");
  EXPECT_EQ(output, Pattern(9));
}

// Clicks made together while the loop runs ("quit" or "Start Loop", then "End Loop", then "Start
// Loop", as when the program was busy or stopped) wait behind the box the first one brings up, and
// run once it is closed, in order: the loop ends, then a new one starts. Two lines or two ports are
// never held at once, and the first loop's datagrams all go out.
struct QueuedCase {
  const char* name;
  int opener;  // the click that brings the box up
  const char* box;
  bool secondLine;  // the new loop takes the fields the refused "Start Loop" read: COM 4
};
void PrintTo(const QueuedCase& c, std::ostream* os) { *os << c.name; }

class ClicksBehindABox : public BridgeDialogTest, public ::testing::WithParamInterface<QueuedCase> {
 protected:
  static constexpr unsigned kSecondCom = kCom + 1;

  void SetUp() override {
    BridgeDialogTest::SetUp();
    std::filesystem::create_symlink(second.DevicePath(), map.Root() + "/quorvellin/dosdevices/com" +
                                                             std::to_string(kSecondCom));
    testHoldsFirst = qv::test::DescriptorsOn(pty.DevicePath());
    testHoldsSecond = qv::test::DescriptorsOn(second.DevicePath());
  }
  bool TwoHeldAtOnce() const {
    return (qv::test::DescriptorsOn(pty.DevicePath()) > testHoldsFirst &&
            qv::test::DescriptorsOn(second.DevicePath()) > testHoldsSecond) ||
           (qv::test::PortBoundHere(port) && qv::test::PortBoundHere(secondPort));
  }

  qv::test::Pty second;
  std::uint16_t secondPort = qv::test::FreeUdpPort();
  int testHoldsFirst = 0;
  int testHoldsSecond = 0;
};

TEST_P(ClicksBehindABox, RunInOrderOnceItIsClosed) {
  const QueuedCase& c = GetParam();
  qv::test::Pty& newLine = c.secondLine ? second : pty;
  const std::uint16_t newPort = c.secondLine ? secondPort : port;
  ui::SetMessageBoxObserver([this](const ui::MessageBoxInfo& box) {
    boxes.push_back(box);
    ui::PostIdleAction([] { ui::AnswerMessageBox(); });
    return false;
  });
  ui::PostIdleAction([this] {
    ui::SetTextAccessibly(IDC_COM_PORT, std::to_string(kCom));
    ui::SetTextAccessibly(IDC_LISTEN_PORT, std::to_string(port));
    ui::ClickControl(IDC_START_LOOP);
  });
  Bytes newOutput;
  bool twoAtOnce = false;
  const std::vector<Step> steps{Send(Pattern(5)),
                                AwaitOutput(5),
                                Do([&, this] {
                                  ui::SetTextAccessibly(IDC_COM_PORT, std::to_string(kSecondCom));
                                  ui::SetTextAccessibly(IDC_LISTEN_PORT,
                                                        std::to_string(secondPort));
                                  sender.Send(port, Pattern(6, 5));
                                  ui::ClickControl(c.opener);
                                  ui::ClickControl(IDC_END_LOOP);
                                  ui::ClickControl(IDC_START_LOOP);
                                }),
                                AwaitOutput(11),
                                [this] { return dialog.m_strStatus == "No data yet."; },
                                Do([&, this] { sender.Send(newPort, Pattern(7, 100)); }),
                                [&] {
                                  const Bytes more = newLine.Drain(std::chrono::milliseconds(0));
                                  newOutput.insert(newOutput.end(), more.begin(), more.end());
                                  return newOutput.size() >= 7;
                                },
                                Do([] {
                                  ui::ClickControl(IDC_END_LOOP);
                                  ui::PostIdleAction([] { ui::ClickControl(IDOK); });
                                })};
  const auto started = std::chrono::steady_clock::now();
  std::size_t next = 0;
  ui::SetPumpHook([&](qv::ui::Dialog&) {
    // A second loop that holds a line beside the first is ended at once.
    if (TwoHeldAtOnce() || std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
      twoAtOnce = twoAtOnce || TwoHeldAtOnce();
      dialog.m_bIdle = true;
      return;
    }
    if (next < steps.size() && steps[next]()) ++next;
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(twoAtOnce);
  EXPECT_EQ(next, steps.size());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
  const Bytes rest = pty.Drain();
  output.insert(output.end(), rest.begin(), rest.end());
  EXPECT_EQ(output, Pattern(11));
  EXPECT_EQ(newOutput, Pattern(7, 100));
  EXPECT_EQ(dialog.m_nComPort, c.secondLine ? kSecondCom : kCom);
}

INSTANTIATE_TEST_SUITE_P(Boxes, ClicksBehindABox,
                         ::testing::Values(QueuedCase{"LoopAlreadyInProgress", IDC_START_LOOP,
                                                      "Loop already in progress !", true},
                                           QueuedCase{"EndLoopFirst", IDOK, "End loop first.",
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeDialogTest, QuitWhileRunningAsksToEndTheLoopFirst) {
  EXPECT_EQ(Run({Click(IDOK), Send(Pattern(3)), AwaitOutput(3), Click(IDC_END_LOOP)}), IDOK);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"End loop first."}));
  EXPECT_EQ(output, Pattern(3));
}

TEST_F(BridgeDialogTest, CloseWhileRunningEndsTheLoopThenTheDialog) {
  EXPECT_EQ(Run({Do([this] {
              sender.Send(port, Pattern(12));
              ui::ClickCloseBox();
            })}),
            IDCANCEL);
  EXPECT_EQ(pty.Read(12), Pattern(12));
  EXPECT_TRUE(dialog.m_bIdle);
  EXPECT_TRUE(qv::comdev::Device("COM3:", qv::product::kDeviceMap).IsOpen());
}

TEST_F(BridgeDialogTest, KeysDoNothingWhileRunningButClicksWork) {
  std::vector<std::string> during;
  Run({Do([] {
         qv::ui::testing::FrontDialog()->GotoItem(IDC_COM_PORT);
         ui::TypeText("77");
         ui::PressKey(ui::Key::Escape);
         ui::PressKey(ui::Key::Enter);
         ui::PressKey(ui::Key::Tab);
         ui::ClickControl(IDC_BROADCAST);
       }),
       Do([&] {
         during = {ui::GetItemText(IDC_COM_PORT), std::to_string(ui::ControlCheck(IDC_BROADCAST)),
                   std::to_string(dialog.m_bIdle)};
       }),
       Click(IDC_END_LOOP)});
  EXPECT_EQ(during, (std::vector<std::string>{"3", "1", "0"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(BridgeDialogTest, RefreshOverwritesAFieldEditedDuringTheLoop) {
  std::string shown;
  Run({Do([] { ui::SetTextAccessibly(IDC_COM_PORT, "9"); }), Send(Pattern(4)), AwaitOutput(4),
       Do([&] { shown = ui::GetItemText(IDC_COM_PORT); }), Click(IDC_END_LOOP)});
  EXPECT_EQ(shown, "3");
  EXPECT_EQ(dialog.m_nComPort, kCom);
}

// A refused field starts nothing: the warning, the field focused with its text selected, and no
// device or socket opened, no status changed.
struct RefusedCase {
  const char* name;
  int control;
  const char* text;
  const char* warning;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kNotANumber = "Please enter a whole number of 0 or more.";
constexpr const char* kNotAPort = "Please enter a whole number from 1 to 65535.";

class RefusedField : public BridgeDialogTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedField, StartsNothing) {
  const RefusedCase& c = GetParam();
  bool loopStarted = false;
  ui::SetPumpHook([&](qv::ui::Dialog&) {
    loopStarted = true;
    dialog.m_bIdle = true;
  });
  int focused = 0;
  std::string selected;
  ui::PostIdleAction([&] {
    ui::SetTextAccessibly(IDC_COM_PORT, c.control == IDC_COM_PORT ? c.text : std::to_string(kCom));
    ui::SetTextAccessibly(IDC_LISTEN_PORT,
                          c.control == IDC_LISTEN_PORT ? c.text : std::to_string(port));
    ui::ClickControl(IDC_START_LOOP);
  });
  ui::PostIdleAction([&] {
    focused = ui::FocusedControl();
    selected = ui::SelectedText(c.control);
    ui::ClickCloseBox();
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_FALSE(loopStarted);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{c.warning});
  EXPECT_EQ(boxes.front().icon, ui::MessageBoxIcon::Exclamation);
  EXPECT_EQ(focused, c.control);
  EXPECT_EQ(selected, c.text);
  EXPECT_EQ(dialog.m_strStatus, "Press 'Start Loop'");
  EXPECT_EQ(dialog.m_nListenPort, 2000u);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedField,
    ::testing::Values(RefusedCase{"ListenNotANumber", IDC_LISTEN_PORT, "12ab", kNotANumber},
                      RefusedCase{"ListenNegative", IDC_LISTEN_PORT, "-1", kNotANumber},
                      RefusedCase{"ComWithLetters", IDC_COM_PORT, "5abc", kNotANumber},
                      RefusedCase{"ListenZero", IDC_LISTEN_PORT, "0", kNotAPort},
                      RefusedCase{"Listen65536", IDC_LISTEN_PORT, "65536", kNotAPort},
                      RefusedCase{"Listen67536", IDC_LISTEN_PORT, "67536", kNotAPort},
                      RefusedCase{"Listen99999", IDC_LISTEN_PORT, "99999", kNotAPort}),
    [](const auto& info) { return std::string(info.param.name); });

// A line nobody reads holds the write; the dialog still answers, and ending the loop or closing
// gives the line and the socket back.
struct StallCase {
  const char* name;
  bool close;  // the close box rather than "End Loop"
  int result;
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StalledLine : public BridgeDialogTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledLine, DialogStillEndsTheLoop) {
  int passes = 0;
  std::vector<std::string> statuses;
  const int result = Run(
      {Do([this] { pty.Pause(); }), Send(Pattern(65507)), [&] { return ++passes >= 50; }, Do([&] {
         statuses.push_back(dialog.m_strStatus);
         if (GetParam().close) {
           ui::ClickCloseBox();
         } else {
           ui::ClickControl(IDC_END_LOOP);
         }
       })});
  EXPECT_EQ(result, GetParam().result);
  EXPECT_EQ(statuses, std::vector<std::string>{"63 KB"});
  // The datagram whose write was abandoned stays visible after the loop.
  EXPECT_EQ(dialog.m_strStatus, "Not Active., 1 lost");
  EXPECT_TRUE(dialog.m_bIdle);
  pty.Resume();
  EXPECT_TRUE(qv::comdev::Device("COM3:", qv::product::kDeviceMap).IsOpen());
  CUdpReceiver again;
  EXPECT_EQ(again.Open(port, 0), CUdpReceiver::kOpened);
}

INSTANTIATE_TEST_SUITE_P(Ends, StalledLine,
                         ::testing::Values(StallCase{"EndLoop", false, IDOK},
                                           StallCase{"CloseBox", true, IDCANCEL}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sender faster than the line: what the system drops for want of room in the receive buffer is
// lost as a failed write is, on the screen while the loop runs and after it, so every datagram
// sent is either at the far end or counted.
TEST_F(BridgeDialogTest, SystemDropsCountAsLost) {
  constexpr std::size_t kFloodCount = 60000;  // far more than the receive buffer holds
  std::atomic<bool> done = false;
  qv::test::SlowLineFlood flood;
  std::jthread flooding;
  std::string whileRunning;
  Run({Do([&] {
         flooding = std::jthread([&] {
           flood = qv::test::FloodSlowLine(pty, port, kFloodCount);
           done = true;
         });
       }),
       [&] { return done.load(); },
       // One pass later the loop has found the buffer empty and asked for the drops.
       Do([&] { whileRunning = ui::GetItemText(IDC_RECEIVED); }), Click(IDC_END_LOOP)});
  flooding = {};
  EXPECT_TRUE(flood.inOrder);
  const std::uint64_t lost = flood.sent - flood.arrived;
  EXPECT_GT(lost, 0u);
  std::string expected;
  qv::FormatReceived(static_cast<double>(flood.arrived * 100) / 1024, lost, expected);
  EXPECT_EQ(whileRunning, expected);
  EXPECT_EQ(dialog.m_strStatus, "Not Active., " + std::to_string(lost) + " lost");
}

// A termination request (kill, Ctrl+C, a logout) ends a running loop and closes the dialog as
// the close box does, boxes that are up included.
struct TerminationCase {
  const char* name;
  bool boxUp;  // "End loop first." is up when the request comes
};
void PrintTo(const TerminationCase& c, std::ostream* os) { *os << c.name; }

class Termination : public BridgeDialogTest,
                    public ::testing::WithParamInterface<TerminationCase> {};

TEST_P(Termination, EndsTheLoopAndClosesTheDialog) {
  if (GetParam().boxUp) {
    ui::SetMessageBoxObserver([this](const ui::MessageBoxInfo& box) {
      boxes.push_back(box);
      std::raise(SIGTERM);
      return false;
    });
  }
  const int result = Run({Send(Pattern(5)), AwaitOutput(5), Do([] {
                            if (GetParam().boxUp) {
                              ui::ClickControl(IDOK);
                            } else {
                              std::raise(SIGTERM);
                            }
                          })});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(output, Pattern(5));
  EXPECT_EQ(dialog.m_strStatus, "Not Active.");
  EXPECT_TRUE(qv::comdev::Device("COM3:", qv::product::kDeviceMap).IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Requests, Termination,
                         ::testing::Values(TerminationCase{"WhileRunning", false},
                                           TerminationCase{"WhileABoxIsUp", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An exception out of "Start Loop" gives the keyboard back, and a close that came during the loop
// still closes the dialog.
TEST_F(BridgeDialogTest, KeyboardWorksAgainAfterOutOfMemory) {
  qv::testing::SetAllocationHook([](std::uint32_t size) { return size != 65536; });
  std::string typed;
  ui::PostIdleAction([this] {
    ui::SetTextAccessibly(IDC_COM_PORT, std::to_string(kCom));
    ui::SetTextAccessibly(IDC_LISTEN_PORT, std::to_string(port));
    ui::ClickControl(IDC_START_LOOP);
  });
  ui::PostIdleAction([&] {
    qv::testing::SetAllocationHook(nullptr);
    qv::ui::testing::FrontDialog()->GotoItem(IDC_COM_PORT);
    ui::TypeText("42");
    typed = ui::GetItemText(IDC_COM_PORT);
    ui::ClickCloseBox();
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  qv::testing::SetAllocationHook(nullptr);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Out of memory."});
  EXPECT_EQ(typed, "42");
  EXPECT_TRUE(dialog.m_bIdle);
}

TEST_F(BridgeDialogTest, CloseDuringTheLoopIsHonouredAfterAnException) {
  const int result = Run({Do([] {
    ui::ClickCloseBox();
    throw CMemoryException{};
  })});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Out of memory."});
  EXPECT_TRUE(dialog.m_bIdle);
}

TEST_F(BridgeDialogTest, ComPortWithoutDeviceLeavesTheStatusAlone) {
  ui::PostIdleAction([] { ui::SetTextAccessibly(IDC_COM_PORT, "999"); });
  ui::PostIdleAction([] { ui::ClickControl(IDC_START_LOOP); });
  ui::PostIdleAction([] { ui::ClickControl(IDOK); });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Can't open COM port. (error = 2)\n"
                                      "COM999: /dev/ttyS998: No such file or directory. To use "
                                      "another device: ln -s /dev/ttyUSB0 " +
                                      map.Root() + "/quorvellin/dosdevices/com999"}));
  EXPECT_EQ(dialog.m_strStatus, "Press 'Start Loop'");
}

// A USB adapter unplugged while the loop runs and plugged back in under the same name: the loop
// takes it back, and what was sent while it was away is counted as lost.
struct ReplugCase {
  const char* name;
  bool givenUpWhileIdle;  // the test waits until the loop has let the old line go
  bool datagramWhileAway;
  const char* shown;  // the status line once the adapter is back and took a datagram
};
void PrintTo(const ReplugCase& c, std::ostream* os) { *os << c.name; }

class ReplugDuringTheLoop : public BridgeDialogTest,
                            public ::testing::WithParamInterface<ReplugCase> {
 protected:
  void Remap(const std::string& target) const {
    const std::string entry = map.Root() + "/quorvellin/dosdevices/com" + std::to_string(kCom);
    std::filesystem::create_symlink(target, entry + ".next");
    std::filesystem::rename(entry + ".next", entry);
  }
  Step AwaitReceived(std::size_t total) {
    return [this, total] { return dialog.m_dReceivedKB * 1024 >= static_cast<double>(total); };
  }
  // Whether a descriptor of this process still leads to the line that was at path.
  static bool Holds(const std::string& path) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
      const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
      if (target == path || target == path + " (deleted)") return true;
    }
    return false;
  }
};

TEST_P(ReplugDuringTheLoop, CarriesOnOnTheLineThatCameBack) {
  auto adapter = std::make_unique<qv::test::Pty>();
  const std::string unplugged = adapter->DevicePath();
  Remap(unplugged);
  std::vector<Step> steps{Send(Pattern(4)), AwaitReceived(4), Do([&] {
                            adapter.reset();
                            Remap(map.Root() + "/unplugged");
                          })};
  // Let go while no datagram comes, so that the adapter can come back under its own name.
  if (GetParam().givenUpWhileIdle) steps.push_back([&] { return !Holds(unplugged); });
  std::size_t total = 4;
  if (GetParam().datagramWhileAway) {
    steps.push_back(Send(Pattern(5)));
    steps.push_back(AwaitReceived(total += 5));
  }
  std::string shown;
  steps.push_back(Do([&] {
    adapter = std::make_unique<qv::test::Pty>();
    Remap(adapter->DevicePath());
  }));
  steps.push_back(Send(Pattern(6, 50)));
  steps.push_back(AwaitReceived(total += 6));
  steps.push_back(Do([&] { shown = dialog.m_strStatus; }));
  steps.push_back(Click(IDC_END_LOOP));
  EXPECT_EQ(Run(steps), IDOK);
  EXPECT_EQ(adapter->Read(6), Pattern(6, 50));
  EXPECT_EQ(shown, GetParam().shown);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, ReplugDuringTheLoop,
    ::testing::Values(ReplugCase{"BackBeforeTheNextDatagram", false, false, "10 bytes"},
                      ReplugCase{"LetGoWhileNoDatagramCame", true, false, "10 bytes"},
                      ReplugCase{"DatagramLostWhileAway", true, true, "15 bytes, 1 lost"}),
    [](const auto& info) { return std::string(info.param.name); });

// Root opens a line that another program made exclusive; the dialog refuses it as held.
TEST_F(BridgeDialogTest, LineAnotherProgramHoldsExclusivelyIsBusy) {
  pty.MakeExclusive();
  // A loop that starts all the same is ended at its first pass.
  EXPECT_EQ(Run({Click(IDC_END_LOOP)}), IDOK);
  const std::string entry = map.Root() + "/quorvellin/dosdevices/com3";
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "Can't open COM port. (error = 16)\nCOM3: " + entry + " -> " + pty.DevicePath() +
                ": Device or resource busy. Another program holds the port (fuser -v " + entry +
                " names it)"}));
  EXPECT_EQ(dialog.m_strStatus, "Press 'Start Loop'");
  EXPECT_EQ(pty.Exclusive(), true) << "the holder's flag is left alone";
}

TEST(ProgramTitle, CaptionFollowsTheFileName) {
  // The boxes of a copy named "relay" are captioned "relay".
  const qv::test::TempDir dir("qv-title-");
  const std::filesystem::path copy = dir.Path() / "relay";
  std::filesystem::copy_file("/proc/self/exe", copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  const qv::test::ChildResult run = qv::test::RunChild(
      {copy.string(), "--gtest_filter=BridgeDialogTest.StartWhileRunningIsRefused*"},
      qv::test::ChildOptions().ExtraEnvironment({"QV_EXPECTED_CAPTION=relay"}));
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
