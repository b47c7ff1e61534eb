// quorvellin-relay on POSIX: the line's settings, signals, a stalled line, a line that goes away,
// closed standard streams, a converter path that would forge log lines.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "tests/relay/relay_test_support.h"
#include "tests/relay/stalled_write_posix.h"
#include "tests/support/found_line.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"
#include "tests/support/wait_until.h"

namespace qv::test {
namespace {

std::vector<std::string> Relay(std::uint16_t port, const std::string& device,
                               std::vector<std::string> rest = {"--no-converter"}) {
  std::vector<std::string> options = {"--port", std::to_string(port), "--device", device};
  options.insert(options.end(), rest.begin(), rest.end());
  return options;
}

// ---- Stop requests: a clean stop, exit 0, the counters logged, the line as it was found. Every
// signal whose default would only end the relay asks for a stop, SIGUSR1 (the counters) apart.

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
  EXPECT_EQ(LastCounters(relay.Log()).size(), 4u) << relay.Log();
  EXPECT_TRUE(line.AsFound());
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayStopsOn,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM}, StopCase{"SIGINT", SIGINT},
                                           StopCase{"SIGALRM", SIGALRM},
                                           StopCase{"SIGPROF", SIGPROF},
                                           StopCase{"SIGVTALRM", SIGVTALRM},
                                           StopCase{"SIGPWR", SIGPWR},
                                           StopCase{"SIGRTMIN+1", SIGRTMIN + 1}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::erase(name, '+');
                           return name;
                         });

// ---- A converter that never returns: the loop does not come back to carry the stop out. A
// second stop signal, or the deadline after the first, gives the line back (its settings and its
// exclusive flag) and ends the relay by the signal, as a service manager sees a signal stop.

struct HungCase {
  const char* name;
  int first;
  int second;   // 0: none, the deadline ends the relay
  bool repeat;  // the second sent again until the relay ends: a signal pending still takes no other
  int endsBy;
  const char* logged;
};

void PrintTo(const HungCase& row, std::ostream* out) { *out << row.name; }

const HungCase kHungCases[] = {
    // SIGINT comes first even should both be pending at once: the lower number is taken first.
    {"SigintThenSigterm", SIGINT, SIGTERM, false, SIGTERM,
     "SIGTERM while the loop had not come back from SIGINT: the line given back, ending on "
     "SIGTERM"},
    {"SigtermTwice", SIGTERM, SIGTERM, true, SIGTERM,
     "SIGTERM while the loop had not come back from SIGTERM: the line given back, ending on "
     "SIGTERM"},
    {"SigtermAlone", SIGTERM, 0, false, SIGTERM,
     "the loop had not come back 5 s after SIGTERM: the line given back, ending on SIGTERM"},
    {"SigalrmAlone", SIGALRM, 0, false, SIGALRM,
     "the loop had not come back 5 s after SIGALRM: the line given back, ending on SIGALRM"},
};

class RelayWithAHungConverter : public ::testing::TestWithParam<HungCase> {};

TEST_P(RelayWithAHungConverter, GivesTheLineBackAndEndsByTheSignal) {
  const HungCase& row = GetParam();
  FoundLine line;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, line.pty.DevicePath(),
                             {"--converter", ConverterPath("b_hang"), "--line", "9600,8N2"}));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  ASSERT_TRUE(line.Exclusive());
  // The converter marks the file the datagram names once it has it.
  const TempDir marks("qv-hung-");
  const std::filesystem::path entered = marks.Path() / "entered";
  UdpSender sender;
  sender.Send(port, ToBytes(entered.string()));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(entered); }, std::chrono::seconds(20)))
      << relay.Log();
  relay.Signal(row.first);
  std::optional<int> exitCode;
  if (row.second != 0) relay.Signal(row.second);
  for (int again = 0; row.repeat && again < 200 && !exitCode; ++again) {
    exitCode = relay.Wait(std::chrono::milliseconds(100));
    if (!exitCode) relay.Signal(row.second);
  }
  if (!exitCode) exitCode = relay.Wait();
  ASSERT_TRUE(exitCode.has_value()) << relay.Log();
  EXPECT_EQ(relay.EndSignal(), row.endsBy) << relay.Log();
  // One line of the log, time-stamped as the others.
  const std::string log = relay.Log();
  const std::size_t at = log.find(std::string(row.logged) + "\n");
  ASSERT_NE(at, std::string::npos) << log;
  const std::size_t start = log.rfind('\n', at) + 1;
  EXPECT_TRUE(std::regex_match(log.substr(start, at - start),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ )")))
      << log;
  EXPECT_GE(log.substr(start, 20), log.substr(0, 20)) << "not before the first line: " << log;
  EXPECT_TRUE(line.AsFound());
  EXPECT_FALSE(line.Exclusive());
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayWithAHungConverter, ::testing::ValuesIn(kHungCases),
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
                                           StopCase{"SIGQUIT", SIGQUIT}),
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

// A speed the system cannot put on a line is refused before the line is opened (the device's
// refusal of settings it can set, exit 74, is a row of RelayEnds).
TEST(Relay, LineSpeedTheSystemCannotSetRefusedBeforeTheOpen) {
  FoundLine line;
  const std::string device = line.pty.DevicePath();
  std::string log;
  EXPECT_EQ(RunRelay(Relay(FreeUdpPort(), device, {"--no-converter", "--line", "12345,8N1"}), &log),
            64)
      << log;
  EXPECT_NE(log.find("--line: speed 12345 is not one this system can set"), std::string::npos)
      << log;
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
  EXPECT_TRUE(
      relay.WaitForLog("received 1 datagram (5 bytes), written 1 (5 bytes), not sent 0, dropped 0"))
      << relay.Log();
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0);
  EXPECT_EQ(relay.Log().rfind("<6>relaying UDP port", 0), 0u) << relay.Log();
}

// ---- A converter named on the command line is checked as the search checks the files it finds.

// A converter in the folder that its group may change: refused, and its path named in the log.
std::filesystem::path GroupWritableConverter(const std::filesystem::path& folder) {
  const std::filesystem::path converter = folder / "shared.so";
  std::filesystem::copy_file(ConverterPath("b_append10"), converter);
  std::filesystem::permissions(converter, std::filesystem::perms::group_write,
                               std::filesystem::perm_options::add);
  return converter;
}

TEST(Relay, ConverterThatOthersMayChangeIsRefused) {
  const TempDir folder("qv-relay-");
  const std::filesystem::path converter = GroupWritableConverter(folder.Path());
  std::string log;
  EXPECT_EQ(RunRelay({"--port", "2000", "--com", "3", "--converter", converter.string()}, &log),
            78);
  EXPECT_NE(log.find("was not loaded: it is writable by group or others"), std::string::npos)
      << log;
}

// ---- A converter path is the user's to name: whatever it holds, the log keeps one event a line.

struct ForgedNameCase {
  const char* name;
  const char* folder;  // of the converter, which is refused
  const char* logged;  // the folder as the log shows it
};

void PrintTo(const ForgedNameCase& row, std::ostream* out) { *out << row.name; }

// Each row would end the line and start one that reads as the relay's own.
constexpr const char* kForgedStamp = "2026-01-01T00:00:00Z stopping on SIGTERM";
const ForgedNameCase kForgedNames[] = {
    {"line_feed", "qv\n2026-01-01T00:00:00Z stopping on SIGTERM",
     "qv\\n2026-01-01T00:00:00Z stopping on SIGTERM"},
    {"carriage_return_line_feed", "qv\r\n2026-01-01T00:00:00Z stopping on SIGTERM",
     "qv\\r\\n2026-01-01T00:00:00Z stopping on SIGTERM"},
    {"terminal_line_erased", "qv\x1b[2K\r2026-01-01T00:00:00Z stopping on SIGTERM",
     "qv\\x1b[2K\\r2026-01-01T00:00:00Z stopping on SIGTERM"},
};

// Whether the line starts with a time stamp of the relay's form, "2026-12-15T18:00:00Z ".
bool StartsWithTimeStamp(std::string_view line) {
  constexpr std::string_view kForm = "0000-00-00T00:00:00Z ";
  if (line.size() < kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (kForm[i] == '0' ? !digit : line[i] != kForm[i]) return false;
  }
  return true;
}

class RelayLogOfAForgedName : public ::testing::TestWithParam<ForgedNameCase> {};

TEST_P(RelayLogOfAForgedName, KeepsOneEventALine) {
  const ForgedNameCase& row = GetParam();
  const TempDir root("qv-relay-");
  const std::filesystem::path folder = root.Path() / row.folder;
  std::filesystem::create_directory(folder);
  const std::filesystem::path converter = GroupWritableConverter(folder);
  std::string log;
  EXPECT_EQ(RunRelay({"--port", "2000", "--com", "3", "--converter", converter.string()}, &log),
            78);
  EXPECT_NE(log.find(row.logged), std::string::npos) << log;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.starts_with(kForgedStamp)) << log;
    // Each line the relay's own: its time stamp first, and nothing a terminal would act on.
    EXPECT_TRUE(StartsWithTimeStamp(line)) << line;
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    })) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayLogOfAForgedName, ::testing::ValuesIn(kForgedNames),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Started with the standard streams closed, as some supervisors start a service: descriptors
// 0-2 are the relay's to fill, and what it logs goes nowhere, never into the line.

// Whether a socket listens on the UDP port on every address, as the kernel's table shows it.
bool ListeningOn(std::uint16_t port) {
  char local[24];
  std::snprintf(local, sizeof local, " 00000000:%04X ", static_cast<unsigned>(port));
  std::ifstream table("/proc/net/udp");
  for (std::string line; std::getline(table, line);) {
    if (line.find(local) != std::string::npos) return true;
  }
  return false;
}

TEST(Relay, StartedWithoutStandardStreamsWritesOnlyTheDatagramsToTheLine) {
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, pty.DevicePath()), RelayUnderTest::Streams::Closed);
  // The device is open once the port is bound.
  bool listening = false;
  for (int look = 0; look < 400 && !listening; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listening = ListeningOn(port);
  }
  ASSERT_TRUE(listening);
  UdpSender sender;
  Bytes sent;
  for (const char* datagram : {"first", "second\n", "third"}) {
    sender.Send(port, ToBytes(datagram));
    sent.insert(sent.end(), datagram, datagram + std::strlen(datagram));
  }
  Bytes arrived = pty.Read(sent.size());
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0);
  const Bytes after = pty.Drain();
  arrived.insert(arrived.end(), after.begin(), after.end());
  EXPECT_EQ(std::string(arrived.begin(), arrived.end()), std::string(sent.begin(), sent.end()));
}

// ---- A config file that is no regular file the relay may read: 66 with the reason, at once.

struct UnreadableConfigCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // the file's path, made in the folder
  std::vector<std::string> runAs;                   // the relay as another user
  const char* logged;
};

// Rows print as their names in the test list.
void PrintTo(const UnreadableConfigCase& row, std::ostream* out) { *out << row.name; }

const UnreadableConfigCase kUnreadableConfigCases[] = {
    // Nobody writes to it: an open that waits for a writer would never end.
    {"fifo",
     [](const TempDir& folder) {
       const std::filesystem::path path = folder.Path() / "relay.conf";
       ::mkfifo(path.c_str(), 0600);
       return path.string();
     },
     {},
     "relay.conf: is a FIFO"},
    {"character_device",
     [](const TempDir&) { return std::string("/dev/null"); },
     {},
     "/dev/null: is a character device"},
    // Its folder open to all, the file to its owner (root) alone.
    {"not_readable_by_the_relay",
     [](const TempDir& folder) {
       std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
       const std::filesystem::path path = folder.Path() / "relay.conf";
       std::ofstream(path) << "port=2000\ndevice=/dev/null\n";
       std::filesystem::permissions(
           path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
       return path.string();
     },
     {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
     "relay.conf: Permission denied"},
};

class RelayConfigFile : public ::testing::TestWithParam<UnreadableConfigCase> {};

TEST_P(RelayConfigFile, RefusedWithTheReason) {
  const UnreadableConfigCase& row = GetParam();
  const TempDir folder("qv-relay-");
  RelayUnderTest relay({"--config", row.make(folder)}, RelayUnderTest::Streams::Logged, row.runAs);
  EXPECT_EQ(relay.Wait(), 66) << relay.Log();
  EXPECT_NE(relay.Log().find("--config: "), std::string::npos) << relay.Log();
  EXPECT_NE(relay.Log().find(row.logged), std::string::npos) << relay.Log();
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayConfigFile, ::testing::ValuesIn(kUnreadableConfigCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A line that stalls: the write waits, and a stop request abandons it.

TEST(Relay, SigtermAbandonsAStalledWrite) {
  FoundLine line;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, line.pty.DevicePath()));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  ASSERT_TRUE(StallAWrite(relay, line.pty, port)) << relay.Log();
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

// The metrics file tells at once that the line went away, and that it came back.
TEST(Relay, MetricsFollowTheLineAwayAndBack) {
  Adapter adapter;
  const TempDir folder("qv-metrics-");
  const std::filesystem::path metrics = folder.Path() / "relay.prom";
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(
      port, adapter.Name(), {"--no-converter", "--metrics-file", metrics.string(), "--name", "r"}));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  const auto shows = [&metrics](const std::string& sample) {
    return WaitUntil(
        [&] {
          std::ifstream in(metrics);
          const std::string text{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
          return text.find(sample) != std::string::npos;
        },
        std::chrono::seconds(20));
  };
  EXPECT_TRUE(shows("quorvellin_relay_line_present{relay=\"r\"} 1\n"));
  adapter.Unplug();
  ASSERT_TRUE(relay.WaitForLog("went away")) << relay.Log();
  EXPECT_TRUE(shows("quorvellin_relay_line_present{relay=\"r\"} 0\n"));
  adapter.PlugBack();
  UdpSender sender;
  sender.Send(port, ToBytes("back"));
  EXPECT_EQ(adapter.Line().Read(4), ToBytes("back"));
  EXPECT_TRUE(shows("quorvellin_relay_line_present{relay=\"r\"} 1\n"));
  EXPECT_TRUE(shows("quorvellin_relay_reconnects_total{relay=\"r\"} 1\n"));
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
}

}  // namespace
}  // namespace qv::test
