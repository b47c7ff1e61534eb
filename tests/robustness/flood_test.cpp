// The relay under a flood: checked datagrams at full speed into the real dialog (real widgets,
// headless), its loop ended and started over and over meanwhile, a pseudo-terminal as the COM
// device. Datagrams may be lost (nothing listens between two loops), and a loop that ends during a
// write abandons the rest of that datagram; every other one that comes out must come out whole,
// uncorrupted and in order, and the program must hold on to nothing.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/udp_receiver.h"
#include "platform/ui/ids.h"
#include "platform/ui/testing/qt/testing.h"
#include "res/resource_ids.h"
#include "shell/bridge_dialog.h"
#include "tests/robustness/flood_datagram.h"
#include "tests/robustness/flood_sender.h"
#include "tests/support/pty.h"
#include "tests/support/udp_sender.h"

namespace {

namespace ui = qv::ui::testing;
using qv::ui::IDCANCEL;
using qv::ui::IDOK;

constexpr unsigned kCom = 4;
constexpr qv::test::FloodPlan kPlan = {200000, std::chrono::seconds(3), 20260101};
// A loop runs for 1 to this many passes before "End Loop" is clicked.
constexpr int kMostPassesPerLoop = 3000;
constexpr auto kWatchdog = std::chrono::seconds(60);
constexpr std::size_t kReadChunk = 1 << 20;

struct FloodCase {
  const char* name;
  const char* converter;  // a converter library with a CreateBlockA entry, or null
  const char* suffix;     // what the converter appends to every datagram
};

void PrintTo(const FloodCase& floodCase, std::ostream* out) { *out << floodCase.name; }

int OpenFileCount() {
  int count = 0;
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir("/proc/self/fd"), ::closedir);
  while (const dirent* entry = ::readdir(directory.get())) count += entry->d_name[0] != '.';
  return count;
}

// "Not Active., N lost" with N a count above 0.
bool IsLostCount(const std::string& status) {
  const std::string head = "Not Active., ";
  const std::string tail = " lost";
  if (!status.starts_with(head) || !status.ends_with(tail)) return false;
  const std::string count = status.substr(head.size(), status.size() - head.size() - tail.size());
  return !count.empty() && count[0] != '0' &&
         std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A converter library loaded for the test, since none lies next to the test program.
class Converter {
 public:
  explicit Converter(const char* path)
      : m_module(path ? ::dlopen(path, RTLD_NOW) : nullptr, Close) {}
  CreateBlockAFn Entry() const {
    return m_module ? reinterpret_cast<CreateBlockAFn>(::dlsym(m_module.get(), "CreateBlockA"))
                    : nullptr;
  }

 private:
  static void Close(void* module) { ::dlclose(module); }
  std::unique_ptr<void, void (*)(void*)> m_module;
};

// Takes what arrives on the terminal and checks it, on a thread of its own, until stopped.
class StreamReader {
 public:
  StreamReader(qv::test::Pty& pty, qv::test::FloodStreamChecker& checker)
      : m_thread([&pty, &checker](std::stop_token stop) {
          while (!stop.stop_requested())
            checker.Feed(pty.Read(kReadChunk, std::chrono::milliseconds(20)));
        }) {}

 private:
  std::jthread m_thread;
};

class FloodTest : public ::testing::TestWithParam<FloodCase> {
 protected:
  void SetUp() override {
    ui::Reset();
    ui::SetMessageBoxObserver([this](const ui::MessageBoxInfo& box) {
      boxes.push_back(box.text);
      return true;
    });
    ui::SetStallHandler([this] {
      ADD_FAILURE() << "the dialog waits for input that never comes";
      dialog.EndDialog(IDCANCEL);
    });
    dialog.m_pfnCreateBlockA = converter.Entry();
  }
  void TearDown() override { ui::Reset(); }

  // Runs every time the loop has ended on its own click: the next loop, or "quit" once the flood
  // is over. The open files are counted here, where no loop holds any.
  void StartNextLoop() {
    openFiles.push_back(OpenFileCount());
    if (sender->Done()) {
      ui::ClickControl(IDOK);
      return;
    }
    ++loops;
    ui::ClickControl(IDC_START_LOOP);
  }

  // Every pass of a loop: after a random number of passes, "End Loop"; half the time together with
  // "Start Loop", which then starts the next loop as soon as this one has ended.
  void OnPass() {
    if (std::chrono::steady_clock::now() - started > kWatchdog) {
      ADD_FAILURE() << "watchdog: the flood ran too long";
      dialog.m_bIdle = true;
      return;
    }
    if (++passes < endAfter) return;
    passes = 0;
    endAfter = std::uniform_int_distribution(1, kMostPassesPerLoop)(random);
    ui::ClickControl(IDC_END_LOOP);
    ++endings;
    if (!sender->Done() && std::bernoulli_distribution(0.5)(random)) {
      ++loops;
      ui::ClickControl(IDC_START_LOOP);
    } else {
      ui::PostIdleAction([this] { StartNextLoop(); });
    }
  }

  const std::vector<std::uint8_t> noise = qv::test::MakeFloodNoise(kPlan.randomStart);
  Converter converter{GetParam().converter};
  qv::test::Pty pty;
  qv::test::DeviceMap map{kCom, pty.DevicePath()};
  std::uint16_t port = qv::test::FreeUdpPort();
  CBridgeDialog dialog;
  std::vector<std::string> boxes;
  std::vector<int> openFiles;
  std::unique_ptr<qv::test::FloodSender> sender;
  std::mt19937 random{kPlan.randomStart};
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  int passes = 0;
  int endAfter = 1;
  int loops = 0;
  int endings = 0;  // loops ended by a click on "End Loop"
};

TEST_P(FloodTest, EveryDatagramThatComesOutIsWholeWhileLoopsStartAndEnd) {
  qv::test::FloodStreamChecker checker(GetParam().suffix, noise);
  int result = 0;
  {
    const StreamReader reader(pty, checker);
    ui::PostIdleAction([this] {
      ui::SetTextAccessibly(IDC_COM_PORT, std::to_string(kCom));
      ui::SetTextAccessibly(IDC_LISTEN_PORT, std::to_string(port));
      sender = std::make_unique<qv::test::FloodSender>(port, kPlan, noise);
      StartNextLoop();
    });
    ui::SetPumpHook([this](qv::ui::Dialog&) { OnPass(); });
    result = dialog.DoModal();
  }
  checker.Feed(pty.Drain());
  checker.Finish();

  std::cout << "sent " << sender->Sent() << " datagrams, " << checker.Datagrams()
            << " came out whole and " << checker.Cuts() << " cut short, in " << loops << " loops\n";
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(checker.Error(), "");
  EXPECT_GT(checker.Datagrams(), 0u);
  EXPECT_GE(loops, 2);
  // Each ending abandons at most the one write under way.
  EXPECT_LE(checker.Cuts(), static_cast<std::uint64_t>(endings));
  EXPECT_EQ(boxes, std::vector<std::string>{});
  // The last loop shows what it lost, if anything: the write its ending abandoned, and the
  // datagrams the system dropped while the flood outran it.
  EXPECT_TRUE(dialog.m_strStatus == "Not Active." || IsLostCount(dialog.m_strStatus))
      << dialog.m_strStatus;
  EXPECT_EQ(CUdpReceiver::LibraryUsers(), 0);
  ASSERT_FALSE(openFiles.empty());
  EXPECT_EQ(*std::min_element(openFiles.begin(), openFiles.end()),
            *std::max_element(openFiles.begin(), openFiles.end()))
      << "files were left open by some loops";
}

INSTANTIATE_TEST_SUITE_P(Converters, FloodTest,
                         ::testing::Values(FloodCase{"NoConverter", nullptr, ""},
                                           FloodCase{"CrlfConverter", QV_CRLF_CONVERTER, "\r\n"}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
