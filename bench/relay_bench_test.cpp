// The relay benchmark's own parts: the reader that cuts the serial byte stream back into frames,
// and one short run through each relay at a rate every relay keeps up with.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/frame.h"
#include "bench/frame_pty.h"
#include "bench/relay_report.h"
#include "bench/relay_run.h"
#include "bench/relays.h"
#include "tests/support/program_copy.h"
#include "tests/support/temp_dir.h"

namespace qv::bench {
namespace {

constexpr std::size_t kFrameSize = 32;
constexpr std::uint32_t kFrameCount = 10;

std::vector<std::uint8_t> Frame(std::uint32_t sequence) {
  std::vector<std::uint8_t> frame(kFrameSize, 0x55);
  WriteFrameHeader(frame, {sequence, MonotonicNs()});
  return frame;
}

struct StreamCase {
  const char* name;
  std::vector<std::vector<std::uint8_t>> pieces;  // written to the device one after another
  std::uint32_t delivered;
  std::uint32_t duplicates;
  std::uint64_t strayBytes;
};

class FrameStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FrameStream, IsCutBackIntoFrames) {
  const StreamCase& c = GetParam();
  FramePty pty(kFrameSize, kFrameCount);
  const int device = ::open(pty.DevicePath().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(device, 0);
  // The last piece is always frame 9, so its arrival says everything before it was read.
  std::vector<std::vector<std::uint8_t>> pieces = c.pieces;
  pieces.push_back(Frame(9));
  for (const auto& piece : pieces) {
    ASSERT_EQ(::write(device, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
  }
  ::close(device);
  for (int i = 0; i < 500 && pty.Delivered() < c.delivered + 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const DeliveryStats stats = pty.Finish();
  EXPECT_EQ(stats.delivered, c.delivered + 1);
  EXPECT_EQ(stats.duplicates, c.duplicates);
  EXPECT_EQ(stats.strayBytes, c.strayBytes);
  EXPECT_GT(stats.p50Ns, 0);
}

std::vector<std::uint8_t> Split(std::uint32_t sequence, std::size_t from, std::size_t to) {
  const std::vector<std::uint8_t> frame = Frame(sequence);
  return {frame.begin() + static_cast<std::ptrdiff_t>(from),
          frame.begin() + static_cast<std::ptrdiff_t>(to)};
}

const StreamCase kStreams[] = {
    {"InOrder", {Frame(0), Frame(1), Frame(2)}, 3, 0, 0},
    {"FrameSplitAcrossWrites", {Split(0, 0, 5), Split(0, 5, kFrameSize), Frame(1)}, 2, 0, 0},
    {"WarmUpsNotCounted", {Frame(kWarmUpFlag | 0), Frame(kWarmUpFlag | 1), Frame(0)}, 1, 0, 0},
    {"Duplicate", {Frame(3), Frame(3)}, 1, 1, 0},
    {"OutOfOrder", {Frame(5), Frame(2), Frame(4)}, 3, 0, 0},
    {"GarbageBeforeFrame", {{0x01, 0x02, 0x03}, Frame(0)}, 1, 0, 3},
    {"SequenceBeyondRun", {Frame(kFrameCount), Frame(0)}, 1, 0, kFrameSize},
};

INSTANTIATE_TEST_SUITE_P(Streams, FrameStream, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

// 100 datagrams of 64 bytes fit in a socket's default receive buffer, so even a relay that is
// held up for a while by a busy machine loses none of them. A program relay runs the program
// file on a desktop of its own, and is skipped where there is none to be had.
void ExpectEveryDatagramPassedOn(const Relay& relay) {
  const std::string whyNot = WhyNotRunnable(relay);
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  const RunResult run = RunRelay(relay, {64, 1000, 100, 0}, {});
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.sent, 100u);
  EXPECT_EQ(run.delivered, 100u);
  EXPECT_EQ(run.duplicates, 0u);
  EXPECT_EQ(run.strayBytes, 0u);
}

class RelayRun : public ::testing::TestWithParam<std::string> {};

TEST_P(RelayRun, PassesEveryDatagramOnAtALowRate) {
  for (const Relay& relay : KnownRelays(QV_BENCH_PROGRAM_DIR)) {
    if (relay.name == GetParam()) return ExpectEveryDatagramPassedOn(relay);
  }
  FAIL() << "no relay named " << GetParam();
}

// A program file with a converter beside it, as a user who followed the README has it, relays
// every datagram unchanged all the same: the benchmark measures the program, not a converter.
struct BesideCase {
  const char* name;
  bool accessible;
};

class ConverterBesideTheProgram : public ::testing::TestWithParam<BesideCase> {};

TEST_P(ConverterBesideTheProgram, ChangesNothingMeasured) {
  const qv::test::TempDir user{"qv-bench-user-"};
  const std::filesystem::path program = qv::test::CopyProgram(QV_BENCH_PROGRAM_FILE, user.Path());
  std::filesystem::copy_file(QV_BENCH_CONVERTER, program.parent_path() / "Quorvellin.so");
  ExpectEveryDatagramPassedOn(
      ProgramRelay(GetParam().name, program.string(), GetParam().accessible));
}

INSTANTIATE_TEST_SUITE_P(Programs, ConverterBesideTheProgram,
                         ::testing::Values(BesideCase{"program", true},
                                           BesideCase{"programnoa11y", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Windows program under Wine, as --windows-program runs it, when a Windows build is named
// (./test names its x86_64 build once that is built).
TEST(WindowsProgramRun, PassesEveryDatagramOnAtALowRate) {
  const char* program = std::getenv("QV_BENCH_WINDOWS_PROGRAM");
  if (program == nullptr) GTEST_SKIP() << "QV_BENCH_WINDOWS_PROGRAM names no Windows build";
  const qv::test::TempDir work{"qv-bench-wine-"};
  ExpectEveryDatagramPassedOn(
      WindowsProgramRelay("program-windows", program, (work.Path() / "prefix").string()));
}

// A relay left without traffic is measured over the whole window asked for, whatever it costs.
TEST(IdleRelay, IsMeasuredOverTheWindow) {
  for (const Relay& relay : KnownRelays(QV_BENCH_PROGRAM_DIR)) {
    if (relay.name != "minimal") continue;
    const IdleResult idle = MeasureIdle(relay, 0.5);
    EXPECT_EQ(idle.error, "");
    EXPECT_GE(idle.seconds, 0.5);
    EXPECT_GE(idle.cpuPercent, 0.0);
    return;
  }
  FAIL() << "no minimal relay";
}

// The top-rate table: each relay's highest rung taken loss-free, the ones above its first loss
// not counted, against the peers' tops.
RunResult Rung(const std::string& relay, std::uint32_t rate, double deliveredPercent) {
  RunResult run;
  run.relay = relay;
  run.point = {64, rate, 1000, 0};
  run.sent = 1000;
  run.delivered = static_cast<std::uint32_t>(deliveredPercent * 10);
  return run;
}

// The table's row for a relay, without its first cells.
std::string TopRateRow(const std::string& table, const std::string& relay) {
  const std::string start = "| 64 | " + relay + " | ";
  const std::size_t at = table.find(start);
  if (at == std::string::npos) return "";
  return table.substr(at + start.size(), table.find('\n', at) - at - start.size());
}

struct TopRateCase {
  const char* name;
  std::vector<RunResult> runs;
  std::string relayRow;  // its top, the sender's rate, the next rung, x socat, x ser2net, aim
};
void PrintTo(const TopRateCase& c, std::ostream* os) { *os << c.name; }

const TopRateCase kTopRateCases[] = {
    {"OneAndAHalfTimesBothPeers",
     {Rung("socat", 20000, 100), Rung("ser2net", 20000, 100), Rung("relay", 20000, 100),
      Rung("socat", 50000, 99.0), Rung("ser2net", 50000, 99.8), Rung("relay", 50000, 99.95),
      Rung("relay", 100000, 90)},
     "50000 | 0 | 100000: 90.00 | x2.50 | x2.50 | yes |"},
    {"BelowThePeersTimesOneAndAHalf",
     {Rung("socat", 20000, 100), Rung("ser2net", 20000, 100), Rung("relay", 20000, 100),
      Rung("socat", 50000, 100), Rung("ser2net", 50000, 98), Rung("relay", 50000, 100),
      Rung("socat", 100000, 50), Rung("relay", 100000, 99.0)},
     "50000 | 0 | 100000: 99.00 | x1.00 | x2.50 | no |"},
    {"EveryRungTaken",
     {Rung("socat", 20000, 99.0), Rung("ser2net", 20000, 99.0), Rung("relay", 20000, 100),
      Rung("relay", 50000, 100)},
     "50000 or more | 0 | - | - | - | no |"},
    {"AnErrorIsALoss",
     {Rung("socat", 20000, 100), Rung("ser2net", 20000, 100),
      [] {
        RunResult run = Rung("relay", 20000, 100);
        run.error = "relay ended during the run";
        return run;
      }()},
     "none | - | 20000: 100.00 (relay ended during the run) | x0.00 | x0.00 | no |"},
};

class TopRateTable : public ::testing::TestWithParam<TopRateCase> {};

TEST_P(TopRateTable, GivesEachRelaysHighestLossFreeRung) {
  std::ostringstream table;
  WriteTopRateMarkdown(GetParam().runs, table);
  EXPECT_EQ(TopRateRow(table.str(), "relay"), GetParam().relayRow) << table.str();
}

INSTANTIATE_TEST_SUITE_P(Cases, TopRateTable, ::testing::ValuesIn(kTopRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Relays, RelayRun,
                         ::testing::Values("relay",
                                           "relay-spin" +
                                               std::to_string(kRecommendedSpinMicroseconds),
                                           "engine", "program", "program-noa11y", "minimal",
                                           "floor", "socat", "ser2net"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace qv::bench
