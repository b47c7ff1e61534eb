// quorvellin-relay's log on POSIX, through its program file: each line with its priority for the
// journal, each event told once and in the words that say what happened.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/relay/relay_test_support.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"
#include "tests/support/wait_until.h"

namespace qv::test {
namespace {

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The relays started meanwhile write for the journal, as under systemd.
class ForTheJournal {
 public:
  ForTheJournal() { ::setenv("JOURNAL_STREAM", "8:1234", 1); }
  ~ForTheJournal() { ::unsetenv("JOURNAL_STREAM"); }
  ForTheJournal(const ForTheJournal&) = delete;
  ForTheJournal& operator=(const ForTheJournal&) = delete;
};

// A converter that the group may change, in a folder of the test's own.
std::string RefusedConverter(const TempDir& folder) {
  const std::filesystem::path converter = folder.Path() / "shared.so";
  std::filesystem::copy_file(ConverterPath("b_append10"), converter);
  std::filesystem::permissions(converter, std::filesystem::perms::group_write,
                               std::filesystem::perm_options::add);
  return converter.string();
}

// A serial line's name that the test points at whatever it likes: a line, a file, a folder.
class LineName {
 public:
  std::string Path() const { return m_link.string(); }
  void PointAt(const std::filesystem::path& target) {
    const std::filesystem::path next = m_folder.Path() / "next";
    std::filesystem::create_symlink(target, next);
    std::filesystem::rename(next, m_link);
  }
  const TempDir& Folder() const { return m_folder; }

 private:
  TempDir m_folder{"qv-relay-"};
  std::filesystem::path m_link = m_folder.Path() / "ttyUSB0";
};

// A node of the test's own for a device of the system's (/dev/full, /dev/null), in folder: the
// relay locks the device it opens, and the tests run side by side. Empty when it cannot be made
// (mknod needs root).
std::string OwnNode(const std::filesystem::path& folder, const std::filesystem::path& device) {
  struct stat found {};
  const std::filesystem::path node = folder / device.filename();
  if (::stat(device.c_str(), &found) != 0 ||
      ::mknod(node.c_str(), S_IFCHR | 0600, found.st_rdev) != 0) {
    return {};
  }
  return node.string();
}

// Asks for the counters until the relay has received this many datagrams; the log then.
std::string LogOnceReceived(RelayUnderTest& relay, std::uint64_t received) {
  for (int ask = 0; ask < 200; ++ask) {
    relay.Signal(SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<std::uint64_t> counters = LastCounters(relay.Log());
    if (!counters.empty() && counters[0] == received) break;
  }
  return relay.Log();
}

// ---- A relay that ends at once: its exit code, the line that says why, told once and in the
// words of what happened.

struct EndCase {
  const char* name;
  // The options, made when the row runs in the folder given; and the words of a command that
  // starts the relay, when it needs one.
  std::function<std::vector<std::string>(const TempDir&)> arguments;
  int exitCode;
  const char* once;   // logged exactly once
  const char* never;  // not logged at all
  std::vector<std::string> runAs = {};
};

void PrintTo(const EndCase& row, std::ostream* out) { *out << row.name; }

const EndCase kEndCases[] = {
    {"search_finds_no_converter",
     [](const TempDir&) {
       return std::vector<std::string>{"--port", "2000", "--device", "/dev/qv-no-such-line"};
     },
     69, "Z no converter\n", "Not found."},
    {"refused_converter_named_once",
     [](const TempDir& folder) {
       return std::vector<std::string>{"--port",      "2000",
                                       "--device",    "/dev/qv-no-such-line",
                                       "--converter", RefusedConverter(folder)};
     },
     78, "shared.so was not loaded: it is writable by group or others", "The converter"},
    // Settings the system can set, which the device refuses: it is no line.
    {"line_settings_the_device_refuses",
     [](const TempDir& folder) {
       return std::vector<std::string>{"--port",         std::to_string(FreeUdpPort()),
                                       "--device",       OwnNode(folder.Path(), "/dev/null"),
                                       "--no-converter", "--line",
                                       "9600,8N1"};
     },
     74, "null: Inappropriate ioctl for device", "relaying"},
    // A limit of 4 leaves one descriptor to the program, which the folders' walk needs two of.
    {"no_descriptor_left_for_the_converter",
     [](const TempDir&) {
       return std::vector<std::string>{"--port",      "2000",
                                       "--device",    "/dev/qv-no-such-line",
                                       "--converter", ConverterPath("b_append10")};
     },
     71,
     "b_append10.so was not loaded: it cannot be opened now (Too many open files)",
     "no such file",
     {"prlimit", "--nofile=4:4", "--"}},
    {"device_empty",
     [](const TempDir&) {
       return std::vector<std::string>{"--port", "2000", "--device", ""};
     },
     64, "--device: an empty path names no device", "COM0"},
    // Refused before the device is looked for: the missing device is never reached.
    {"line_speed_the_system_cannot_set",
     [](const TempDir&) {
       return std::vector<std::string>{"--port", "2000",      "--device", "/dev/qv-no-such-line",
                                       "--line", "250000,8N2"};
     },
     64, "--line: speed 250000 is not one this system can set on a serial line",
     "Can't open COM port"},
};

class RelayEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(RelayEnds, SayingWhatHappenedOnce) {
  const EndCase& row = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime needs descriptors of its own: without them its checks fail first.
  if (!row.runAs.empty() && row.runAs.front() == "prlimit") {
    GTEST_SKIP() << "no descriptors for the sanitizers' runtime";
  }
#endif
  const TempDir folder("qv-relay-");
  RelayUnderTest relay(row.arguments(folder), RelayUnderTest::Streams::Logged, row.runAs);
  EXPECT_EQ(relay.Wait(), row.exitCode) << relay.Log();
  const std::string log = relay.Log();
  EXPECT_EQ(Occurrences(log, row.once), 1u) << log;
  EXPECT_EQ(log.find(row.never), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayEnds, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- For the journal: every line opens with its priority, as sd-daemon(3) writes it.

struct JournalEndCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* line;  // the start of the line that says why it ended
};

void PrintTo(const JournalEndCase& row, std::ostream* out) { *out << row.name; }

const JournalEndCase kJournalEndCases[] = {
    {"bad_option", {"--port", "2000", "--com", "3", "--baud", "9600"}, "<3>The following argument"},
    {"no_line_named", {"--port", "2000"}, "<3>--com or --device"},
    {"device_missing",
     {"--port", "2000", "--no-converter", "--device", "/dev/qv-no-such-line"},
     "<3>Can't open COM port. (error = 2)"},
    {"converter_missing",
     {"--port", "2000", "--device", "/dev/qv-no-such-line", "--converter", "/nonexistent/x.so"},
     "<3>/nonexistent/x.so was not loaded"},
};

class RelayForTheJournal : public ::testing::TestWithParam<JournalEndCase> {};

TEST_P(RelayForTheJournal, EndsWithAnErrorLine) {
  const ForTheJournal journal;
  std::string log;
  EXPECT_NE(RunRelay(GetParam().arguments, &log), 0);
  std::istringstream lines(log);
  std::string last;
  for (std::string line; std::getline(lines, line);) last = line;
  EXPECT_EQ(last.rfind(GetParam().line, 0), 0u) << log;
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayForTheJournal, ::testing::ValuesIn(kJournalEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the relay does is <6>, what it works around <4>: the start, a line gone and still away, a
// write refused, the stop and the counters.
TEST(RelayForTheJournal, TellsWarningsApartFromWhatItDoes) {
  LineName name;
  auto pty = std::make_unique<Pty>();
  name.PointAt(pty->DevicePath());
  const std::filesystem::path file = name.Folder().Path() / "file";
  std::ofstream(file) << "not a line";
  const std::string full = OwnNode(name.Folder().Path(), "/dev/full");
  ASSERT_FALSE(full.empty()) << "mknod needs root";
  const std::uint16_t port = FreeUdpPort();
  std::unique_ptr<RelayUnderTest> relay;
  {
    const ForTheJournal journal;
    relay = std::make_unique<RelayUnderTest>(
        std::vector<std::string>{"--port", std::to_string(port), "--device", name.Path(),
                                 "--converter", ConverterPath("b_append10")});
  }
  ASSERT_TRUE(relay->WaitForLog("relaying UDP port")) << relay->Log();
  // Unplugged, and its name leads to a file, then to a device that refuses every write.
  name.PointAt(file);
  pty.reset();
  ASSERT_TRUE(relay->WaitForLog("is still away")) << relay->Log();
  name.PointAt(full);
  ASSERT_TRUE(relay->WaitForLog("is back")) << relay->Log();
  UdpSender sender;
  sender.Send(port, ToBytes("full"));
  ASSERT_TRUE(relay->WaitForLog("No space left on device")) << relay->Log();
  relay->Stop();
  EXPECT_EQ(relay->Wait(), 0) << relay->Log();
  const std::string device = name.Path();
  const std::vector<std::string> expected = {
      "<6>converter " + ConverterPath("b_append10") + ": In use",
      "<6>relaying UDP port " + std::to_string(port) + " to " + device + " (/dev/pts/",
      "<6>listening on 0.0.0.0:" + std::to_string(port),
      "<4>the line " + device + " went away; looking for it again every second",
      "<4>the line " + device + " is still away: ",
      "<6>the line " + device + " is back; 0 datagrams dropped meanwhile",
      "<4>a write to " + device + " failed: No space left on device; the datagram is not sent",
      "<6>stopping on SIGTERM",
      "<6>received 1 datagram (4 bytes), written 0 (0 bytes), not sent 1, dropped 0",
  };
  std::istringstream lines(relay->Log());
  std::vector<std::string> logged;
  for (std::string line; std::getline(lines, line);) logged.push_back(line);
  ASSERT_EQ(logged.size(), expected.size()) << relay->Log();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(logged[i].rfind(expected[i], 0), 0u) << "line " << i << ": " << relay->Log();
  }
}

// The line of a forced stop, written from the signal handler, is an error too: the relay ends by
// the signal with its loop stuck in a converter that never returns.
TEST(RelayForTheJournal, AForcedStopIsAnError) {
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  std::unique_ptr<RelayUnderTest> relay;
  {
    const ForTheJournal journal;
    relay = std::make_unique<RelayUnderTest>(
        std::vector<std::string>{"--port", std::to_string(port), "--device", pty.DevicePath(),
                                 "--converter", ConverterPath("b_hang")});
  }
  ASSERT_TRUE(relay->WaitForLog("relaying UDP port")) << relay->Log();
  // The converter marks the file the datagram names once it has it.
  const TempDir marks("qv-hung-");
  const std::filesystem::path entered = marks.Path() / "entered";
  UdpSender sender;
  sender.Send(port, ToBytes(entered.string()));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(entered); }, std::chrono::seconds(20)))
      << relay->Log();
  relay->Signal(SIGINT);
  relay->Signal(SIGTERM);
  ASSERT_TRUE(relay->Wait().has_value()) << relay->Log();
  EXPECT_EQ(relay->EndSignal(), SIGTERM) << relay->Log();
  EXPECT_NE(relay->Log().find("\n<3>SIGTERM while the loop had not come back from SIGINT: the "
                              "line given back, ending on SIGTERM\n"),
            std::string::npos)
      << relay->Log();
}

// ---- While it runs.

// The counters of one datagram of one byte, and the device a COM number led to.
TEST(RelayLog, NamesTheDeviceAndCountsOneDatagram) {
  Pty pty;
  const DeviceMap map(7, pty.DevicePath());
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay({"--port", std::to_string(port), "--com", "7", "--no-converter"});
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port " + std::to_string(port) + " to COM7: (" +
                               pty.DevicePath() + ")\n"))
      << relay.Log();
  UdpSender sender;
  sender.Send(port, ToBytes("x"));
  EXPECT_EQ(pty.Read(1), ToBytes("x"));
  const std::string log = LogOnceReceived(relay, 1);
  EXPECT_NE(log.find("received 1 datagram (1 byte), written 1 (1 byte), not sent 0"),
            std::string::npos)
      << log;
}

// A line that refuses every write without going away (ENOSPC): the reason told once, not once
// per datagram, and each datagram counted as not sent.
TEST(RelayLog, WriteErrorToldOnceWhileItRepeats) {
  const TempDir folder("qv-relay-");
  const std::string full = OwnNode(folder.Path(), "/dev/full");
  ASSERT_FALSE(full.empty()) << "mknod needs root";
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay({"--port", std::to_string(port), "--device", full, "--no-converter"});
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  UdpSender sender;
  for (const char* datagram : {"one", "two", "three"}) sender.Send(port, ToBytes(datagram));
  const std::string log = LogOnceReceived(relay, 3);
  EXPECT_EQ(LastCounters(log), (std::vector<std::uint64_t>{3, 0, 3, 0})) << log;
  EXPECT_EQ(Occurrences(log, "a write to " + full + " failed: No space left on device"), 1u) << log;
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
}

// A line that went away and whose name leads to something else each time: each new reason it
// does not open told once while it is away, a reason seen before not again. The relay runs as
// nobody, whom a device of root's own refuses.
TEST(RelayLog, EachNewReasonALineStaysAwayToldOnce) {
  LineName name;
  namespace fs = std::filesystem;
  fs::permissions(name.Folder().Path(), fs::perms::others_exec, fs::perm_options::add);
  auto pty = std::make_unique<Pty>();
  ASSERT_EQ(::chown(pty->DevicePath().c_str(), 65534, 65534), 0);
  name.PointAt(pty->DevicePath());
  const fs::path file = name.Folder().Path() / "file";
  std::ofstream(file) << "not a line";
  const fs::path folder = name.Folder().Path() / "folder";
  fs::create_directory(folder);
  const fs::path rootsOwn = OwnNode(name.Folder().Path(), "/dev/null");
  ASSERT_FALSE(rootsOwn.empty()) << "mknod needs root";
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay({"--port", std::to_string(port), "--device", name.Path(), "--no-converter"},
                       RelayUnderTest::Streams::Logged,
                       {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  pty.reset();
  UdpSender sender;
  std::uint64_t sent = 0;
  for (const fs::path& target : {file, folder, rootsOwn, file, folder, rootsOwn}) {
    name.PointAt(target);
    sender.Send(port, ToBytes("datagram"));
    LogOnceReceived(relay, ++sent);
  }
  const std::string log = relay.Log();
  const std::string away = "the line " + name.Path() + " is still away: " + name.Path();
  EXPECT_EQ(Occurrences(log, away + " is a regular file, not a serial line"), 1u) << log;
  EXPECT_EQ(Occurrences(log, away + " is a directory, not a serial line"), 1u) << log;
  EXPECT_EQ(Occurrences(log, away + ": Permission denied"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "went away"), 1u) << log;
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
}

}  // namespace
}  // namespace qv::test
