// The relay that spins after each datagram: asleep again once the datagrams stop, whatever else
// it waits for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/relay/relay_test_support.h"
#include "tests/support/pty.h"
#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

constexpr std::size_t kBurst = 200;
constexpr std::size_t kDatagramSize = 64;
constexpr std::chrono::milliseconds kQuiet{2000};

// The process's time on a processor so far, all its threads' (utime and stime, fields 14 and 15
// of /proc/PID/stat, after the command's name in parentheses).
std::chrono::milliseconds CpuTime(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> field((std::istream_iterator<std::string>(fields)),
                                 std::istream_iterator<std::string>());
  if (field.size() < 13) return std::chrono::milliseconds::max();
  const long ticks = std::stol(field[11]) + std::stol(field[12]);
  return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

struct SpinCase {
  const char* name;
  std::vector<std::string> options;  // besides the port, the line and --no-converter
};

// Rows print as their names in the test list.
void PrintTo(const SpinCase& row, std::ostream* out) { *out << row.name; }

const SpinCase kSpinCases[] = {
    {"short_window", {"--spin", "100"}},
    {"window_of_50_ms", {"--spin", "50000"}},
    // A timer's wake-up is no datagram: it opens no window.
    {"with_a_stats_timer", {"--spin", "1000", "--stats", "1"}},
};

class RelaySpinning : public ::testing::TestWithParam<SpinCase> {};

TEST_P(RelaySpinning, IsIdleOnceTheDatagramsStop) {
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  std::vector<std::string> options{"--port", std::to_string(port), "--device", pty.DevicePath(),
                                   "--no-converter"};
  options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
  RelayUnderTest relay(options);
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  UdpSender sender;
  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < kBurst; ++i) {
    const std::vector<std::uint8_t> datagram(kDatagramSize, static_cast<std::uint8_t>(i));
    sender.Send(port, datagram);
    expected.insert(expected.end(), datagram.begin(), datagram.end());
  }
  ASSERT_EQ(pty.Read(expected.size()), expected);

  const std::chrono::milliseconds before = CpuTime(relay.Pid());
  std::this_thread::sleep_for(kQuiet);
  const std::chrono::milliseconds used = CpuTime(relay.Pid()) - before;
  EXPECT_LT(used, kQuiet / 10) << "the relay went on spinning once the datagrams stopped";
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
}

INSTANTIATE_TEST_SUITE_P(Rows, RelaySpinning, ::testing::ValuesIn(kSpinCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
