// quorvellin-relay on POSIX: the line's settings, signals, a stalled line, a line that goes away.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "tests/relay/relay_test_support.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// A pseudo-terminal as the relay's line, and the settings the test found it with, read from the
// test's own descriptor on the device side.
class FoundLine {
 public:
  FoundLine()
      : m_fd(::open(pty.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
        m_found(Settings()) {}
  ~FoundLine() { ::close(m_fd); }
  FoundLine(const FoundLine&) = delete;
  FoundLine& operator=(const FoundLine&) = delete;

  termios Settings() const {
    termios settings{};
    ::tcgetattr(m_fd, &settings);
    return settings;
  }
  // Whether the line has the settings it was found with.
  bool AsFound() const { return SameSettings(Settings(), m_found); }

  Pty pty;

 private:
  int m_fd;
  termios m_found;
};

std::vector<std::string> Relay(std::uint16_t port, const std::string& device,
                               std::vector<std::string> rest = {"--no-converter"}) {
  std::vector<std::string> options = {"--port", std::to_string(port), "--device", device};
  options.insert(options.end(), rest.begin(), rest.end());
  return options;
}

// ---- Stop requests: a clean stop, exit 0, the line as it was found.

struct StopCase {
  const char* name;
  int signal;
};

// Rows print as their names in the test list.
void PrintTo(const StopCase& row, std::ostream* out) { *out << row.name; }

class RelayStopsOn : public ::testing::TestWithParam<StopCase> {};

TEST_P(RelayStopsOn, ExitsCleanlyWithTheLineRestored) {
  FoundLine line;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, line.pty.DevicePath()));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  EXPECT_FALSE(line.AsFound()) << "the relay makes the line transparent";
  relay.Signal(GetParam().signal);
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
  EXPECT_NE(relay.Log().find(std::string("stopping on ") + GetParam().name), std::string::npos)
      << relay.Log();
  EXPECT_TRUE(line.AsFound());
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayStopsOn,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM}, StopCase{"SIGINT", SIGINT},
                                           StopCase{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Signals that end the process: the line is put back as it was found all the same.

class RelayDiesOn : public ::testing::TestWithParam<StopCase> {};

TEST_P(RelayDiesOn, WithTheLineRestored) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer handles these itself, and the relay leaves its handler in place.
  const int signal = GetParam().signal;
  if (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE) GTEST_SKIP();
#endif
  FoundLine line;
  RelayUnderTest relay(
      Relay(FreeUdpPort(), line.pty.DevicePath(), {"--no-converter", "--line", "9600,8N2"}));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  relay.Signal(GetParam().signal);
  const std::optional<int> exitCode = relay.Wait();
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_NE(*exitCode, 0) << relay.Log();
  EXPECT_TRUE(line.AsFound());
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayDiesOn,
                         ::testing::Values(StopCase{"SIGSEGV", SIGSEGV}, StopCase{"SIGBUS", SIGBUS},
                                           StopCase{"SIGILL", SIGILL}, StopCase{"SIGFPE", SIGFPE},
                                           StopCase{"SIGABRT", SIGABRT},
                                           StopCase{"SIGQUIT", SIGQUIT},
                                           StopCase{"SIGUSR2", SIGUSR2},
                                           StopCase{"SIGALRM", SIGALRM},
                                           StopCase{"SIGPROF", SIGPROF}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- --line: the settings for the run, and the line as it was found afterwards.

struct LineCase {
  const char* name;
  const char* option;
  speed_t speed;
  bool twoStopBits;
  bool rtsCts;
  bool xonXoff;
};

// Rows print as their names in the test list.
void PrintTo(const LineCase& row, std::ostream* out) { *out << row.name; }

const LineCase kLineCases[] = {
    {"fast_8n1", "115200,8N1", B115200, false, false, false},
    {"slow_7e1_rtscts", "9600,7E1,rtscts", B9600, false, true, false},
    {"odd_8o2_xonxoff", "4800,8O2,xonxoff", B4800, true, false, true},
};

class RelayLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RelayLine, AppliedForTheRunAndRestored) {
  const LineCase& row = GetParam();
  FoundLine line;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(
      Relay(port, line.pty.DevicePath(), {"--no-converter", "--line", row.option}));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  const termios during = line.Settings();
  EXPECT_EQ(::cfgetospeed(&during), row.speed);
  // A pseudo-terminal keeps 8 data bits without parity; a serial port's driver takes them.
  EXPECT_EQ((during.c_cflag & CSTOPB) != 0, row.twoStopBits);
  EXPECT_EQ((during.c_cflag & CRTSCTS) != 0, row.rtsCts);
  EXPECT_EQ((during.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), row.xonXoff);
  UdpSender sender;
  sender.Send(port, ToBytes("settled\n"));
  EXPECT_EQ(line.pty.Read(8), ToBytes("settled\n"));
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
  EXPECT_TRUE(line.AsFound());
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Relay, LineSettingsTheLineRefusesExit74) {
  FoundLine line;
  const std::string device = line.pty.DevicePath();
  std::string log;
  EXPECT_EQ(
      RunRelay(Relay(FreeUdpPort(), device, {"--no-converter", "--line", "12345,8N1"}), &log), 74)
      << log;
  EXPECT_NE(log.find("Can't apply the line settings to " + device), std::string::npos) << log;
  EXPECT_TRUE(line.AsFound());
}

TEST(Relay, LineAnotherProgramHoldsExclusivelyExits69) {
  Pty pty;
  pty.MakeExclusive();
  if (!pty.Exclusive().has_value()) {
    GTEST_SKIP() << "this system does not tell a line's exclusive flag";
  }
  std::string log;
  EXPECT_EQ(RunRelay(Relay(FreeUdpPort(), pty.DevicePath()), &log), 69) << log;
  EXPECT_NE(log.find("Can't open COM port. (error = 16) " + pty.DevicePath() +
                     ": Device or resource busy. Another program holds the port"),
            std::string::npos)
      << log;
  EXPECT_EQ(pty.Exclusive(), true) << "the holder's flag is left alone";
}

TEST(Relay, ComNumberThroughTheDeviceMap) {
  Pty pty;
  const DeviceMap map(7, pty.DevicePath());
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay({"--port", std::to_string(port), "--com", "7", "--no-converter"});
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port " + std::to_string(port) + " to COM7:"))
      << relay.Log();
  UdpSender sender;
  sender.Send(port, ToBytes("mapped"));
  EXPECT_EQ(pty.Read(6), ToBytes("mapped"));
}

TEST(Relay, CountersOnSigusr1AndNoTimeStampsForTheJournal) {
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  ::setenv("JOURNAL_STREAM", "8:1234", 1);
  RelayUnderTest relay(Relay(port, pty.DevicePath()));
  ::unsetenv("JOURNAL_STREAM");
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  UdpSender sender;
  sender.Send(port, ToBytes("12345"));
  EXPECT_EQ(pty.Read(5), ToBytes("12345"));
  relay.Signal(SIGUSR1);
  EXPECT_TRUE(relay.WaitForLog(
      "received 1 datagrams (5 bytes), written 1 (5 bytes), not sent 0, dropped 0"))
      << relay.Log();
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0);
  EXPECT_EQ(relay.Log().rfind("relaying UDP port", 0), 0u) << relay.Log();
}

// ---- A converter named on the command line is checked as the search checks the files it finds.

TEST(Relay, ConverterThatOthersMayChangeIsRefused) {
  const TempDir folder("qv-relay-");
  const std::filesystem::path converter = folder.Path() / "shared.so";
  std::filesystem::copy_file(ConverterPath("b_append10"), converter);
  std::filesystem::permissions(converter, std::filesystem::perms::group_write,
                               std::filesystem::perm_options::add);
  std::string log;
  EXPECT_EQ(RunRelay({"--port", "2000", "--com", "3", "--converter", converter.string()}, &log),
            78);
  EXPECT_NE(log.find("was not loaded: it is writable by group or others"), std::string::npos)
      << log;
}

// ---- A line that stalls: the write waits, and a stop request abandons it.

TEST(Relay, SigtermAbandonsAStalledWrite) {
  FoundLine line;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, line.pty.DevicePath()));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  line.pty.Pause();
  UdpSender sender;
  const Bytes big(60000, 'x');
  for (int i = 0; i < 4; ++i) sender.Send(port, big);
  // A write waits while the counters show a datagram received and not yet written.
  bool stalled = false;
  for (int ask = 0; ask < 200 && !stalled; ++ask) {
    relay.Signal(SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::uint64_t> counters = LastCounters(relay.Log());
    stalled = counters.size() == 4 && counters[0] > counters[1] + counters[2] + counters[3];
  }
  ASSERT_TRUE(stalled) << relay.Log();
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
  const std::vector<std::uint64_t> counters = LastCounters(relay.Log());
  ASSERT_EQ(counters.size(), 4u) << relay.Log();
  EXPECT_EQ(counters[2], 1u) << "the abandoned write is not sent: " << relay.Log();
  EXPECT_TRUE(line.AsFound());
}

// ---- A line that goes away (a USB adapter unplugged) and comes back under the same name.

TEST(Relay, LineUnpluggedAndPluggedBackIn) {
  const TempDir folder("qv-relay-");
  const std::filesystem::path link = folder.Path() / "ttyUSB0";
  auto pty = std::make_unique<Pty>();
  std::filesystem::create_symlink(pty->DevicePath(), link);
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, link.string()));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  UdpSender sender;
  sender.Send(port, ToBytes("one"));
  EXPECT_EQ(pty->Read(3), ToBytes("one"));

  pty.reset();  // its far end closed: the device side's writes fail
  // The adapter's name leads nowhere until it is back, whichever pseudo-terminal gets the old
  // number meanwhile.
  const std::filesystem::path nowhere = folder.Path() / "nowhere";
  std::filesystem::create_symlink(folder.Path() / "unplugged", nowhere);
  std::filesystem::rename(nowhere, link);
  sender.Send(port, ToBytes("two"));
  ASSERT_TRUE(relay.WaitForLog("went away")) << relay.Log();
  sender.Send(port, ToBytes("three"));
  bool bothDropped = false;
  for (int ask = 0; ask < 200 && !bothDropped; ++ask) {
    relay.Signal(SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::uint64_t> counters = LastCounters(relay.Log());
    bothDropped = counters.size() == 4 && counters[3] == 2;
  }
  ASSERT_TRUE(bothDropped) << relay.Log();

  pty = std::make_unique<Pty>();
  const std::filesystem::path next = folder.Path() / "next";
  std::filesystem::create_symlink(pty->DevicePath(), next);
  std::filesystem::rename(next, link);
  ASSERT_TRUE(relay.WaitForLog("is back; 2 datagrams dropped meanwhile")) << relay.Log();
  sender.Send(port, ToBytes("four"));
  EXPECT_EQ(pty->Read(4), ToBytes("four"));
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
  EXPECT_NE(relay.Log().find("received 4 datagrams (15 bytes), written 2 (7 bytes), not sent 0, "
                             "dropped 2"),
            std::string::npos)
      << relay.Log();
  EXPECT_EQ(relay.Log().find("went away"), relay.Log().rfind("went away")) << "logged once";
}

// A USB adapter's name: a link in a folder of the test's own, to the pseudo-terminal that stands
// in for the adapter while it is plugged in.
class Adapter {
 public:
  Adapter() : m_pty(std::make_unique<Pty>()) { PointAt(m_pty->DevicePath()); }

  std::string Name() const { return m_link.string(); }
  Pty& Line() { return *m_pty; }
  // Its far end closed (the device side hangs up), its name leading nowhere.
  void Unplug() {
    m_pty.reset();
    PointAt((m_folder.Path() / "unplugged").string());
  }
  // A new line under the same name.
  void PlugBack() {
    m_pty = std::make_unique<Pty>();
    PointAt(m_pty->DevicePath());
  }
  void PointAt(const std::string& target) {
    const std::filesystem::path next = m_folder.Path() / "next";
    std::filesystem::create_symlink(target, next);
    std::filesystem::rename(next, m_link);
  }

 private:
  TempDir m_folder{"qv-relay-"};
  std::filesystem::path m_link = m_folder.Path() / "ttyUSB0";
  std::unique_ptr<Pty> m_pty;
};

speed_t SpeedOf(const std::string& device) {
  termios settings{};
  const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ::tcgetattr(fd, &settings);
  ::close(fd);
  return ::cfgetospeed(&settings);
}

// The counters once the relay has logged them with the given number received.
std::vector<std::uint64_t> CountersOnceReceived(RelayUnderTest& relay, std::uint64_t received) {
  std::vector<std::uint64_t> counters;
  for (int ask = 0; ask < 200 && (counters.empty() || counters[0] != received); ++ask) {
    relay.Signal(SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    counters = LastCounters(relay.Log());
  }
  return counters;
}

// Unplugged and plugged back in while no datagram came: every datagram afterwards reaches the
// line, whether the relay saw the line go while it waited or the first datagram finds it gone.
struct ReplugCase {
  const char* name;
  bool seenGoneFirst;  // plugged back only once the relay has said the line went away
};

// Rows print as their names in the test list.
void PrintTo(const ReplugCase& row, std::ostream* out) { *out << row.name; }

class RelayReplugged : public ::testing::TestWithParam<ReplugCase> {};

TEST_P(RelayReplugged, WhileIdleLosesNoDatagram) {
  Adapter adapter;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, adapter.Name(), {"--no-converter", "--line", "9600,8N1"}));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  UdpSender sender;
  sender.Send(port, ToBytes("before"));
  EXPECT_EQ(adapter.Line().Read(6), ToBytes("before"));

  adapter.Unplug();
  if (GetParam().seenGoneFirst) {
    ASSERT_TRUE(relay.WaitForLog("went away")) << relay.Log();
  }
  adapter.PlugBack();
  for (const char* datagram : {"one", "two", "three"}) sender.Send(port, ToBytes(datagram));
  EXPECT_EQ(adapter.Line().Read(11), ToBytes("onetwothree"));
  EXPECT_EQ(SpeedOf(adapter.Name()), B9600) << "the settings put on the line that came back";
  const std::vector<std::uint64_t> counters = CountersOnceReceived(relay, 4);
  EXPECT_EQ(counters, (std::vector<std::uint64_t>{4, 4, 0, 0})) << relay.Log();
  EXPECT_NE(relay.Log().find("is back; 0 datagrams dropped meanwhile"), std::string::npos)
      << relay.Log();
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayReplugged,
                         ::testing::Values(ReplugCase{"gone_seen_while_idle", true},
                                           ReplugCase{"plugged_back_at_once", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line that comes back refusing --line stays away, as at the start, until a line that takes
// them is there.
TEST(Relay, LineBackRefusingItsSettingsStaysAway) {
  Adapter adapter;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, adapter.Name(), {"--no-converter", "--line", "9600,8N1"}));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  // Unplugged, and what comes back under its name is a character device that is no line.
  adapter.Unplug();
  adapter.PointAt("/dev/null");
  UdpSender sender;
  for (const char* datagram : {"one", "two"}) sender.Send(port, ToBytes(datagram));
  EXPECT_EQ(CountersOnceReceived(relay, 2), (std::vector<std::uint64_t>{2, 0, 0, 2}))
      << relay.Log();
  // Each datagram looked for the line again: refused each time, said once.
  ASSERT_TRUE(relay.WaitForLog("Can't apply the line settings to " + adapter.Name() +
                               ": Inappropriate ioctl for device; the line stays away"))
      << relay.Log();
  const std::string refused = "Can't apply the line settings";
  EXPECT_EQ(relay.Log().find(refused), relay.Log().rfind(refused)) << relay.Log();
  EXPECT_EQ(relay.Log().find("is back"), std::string::npos) << relay.Log();

  adapter.PlugBack();
  sender.Send(port, ToBytes("three"));
  EXPECT_EQ(adapter.Line().Read(5), ToBytes("three"));
  ASSERT_TRUE(relay.WaitForLog("is back; 2 datagrams dropped meanwhile")) << relay.Log();
  EXPECT_EQ(SpeedOf(adapter.Name()), B9600) << "the settings put on the line that came back";
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
}

}  // namespace
}  // namespace qv::test
