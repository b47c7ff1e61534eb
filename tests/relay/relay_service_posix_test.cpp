// quorvellin-relay as a service runs it (POSIX): what it tells systemd through a notification
// socket of the test's own, the reload on SIGHUP, the trace and its cap, the metrics file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/relay/relay_test_support.h"
#include "tests/relay/stalled_write_posix.h"
#include "tests/support/child_process.h"
#include "tests/support/found_line.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"
#include "tests/support/wait_until.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads byte for byte, without newline translation. A file that can't be opened gives an empty
// string instead of an error, so a test may poll a file that is not there yet.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An environment variable set for the relays a test starts (they inherit the test's), put back
// when it goes.
class ScopedVariable {
 public:
  // The old value is copied into a string because setenv may invalidate the pointer getenv
  // returned. The name is kept as a bare pointer.
  ScopedVariable(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = ::getenv(name)) m_old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    // An empty optional means the variable was not set, which differs from set to an empty string:
    // the first is unset again, the second gets its empty value back.
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  // A copy would put the old value back a second time, perhaps after another object had set the
  // variable anew.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Not owned: the characters must outlive the object, as the string literals passed here do.
  const char* m_name;
  std::optional<std::string> m_old;
};

// The service manager's side: a datagram socket of the test's own that NOTIFY_SOCKET names while
// the object lives, and the states that arrived on it, in order.
class NotifySocket {
 public:
  // NOTIFY_SOCKET is set last, once the socket is bound, so a relay started after this constructor
  // finds a socket that already receives. A relay started before it would not inherit the
  // variable.
  NotifySocket() : m_path(m_folder.Path() / "notify") {
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts all zero and the last byte of sun_path is left out of the copy, so the
    // path always ends in a null byte.
    std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    m_variable.emplace("NOTIFY_SOCKET", m_path.string());
  }
  // The body closes the descriptor first; then the members go in reverse order, so NOTIFY_SOCKET
  // is put back before the folder object that held the socket's path is destroyed.
  ~NotifySocket() { ::close(m_fd); }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  // Takes what arrived until a state holding text has, at most timeout; true when one did.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = 20s) {
    // A steady clock, so that a change of the system's time neither shortens nor stretches the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The search starts at the first state kept, not at the newest, so a state taken by an earlier
    // call counts too. Nothing is removed: waiting twice for the same text succeeds at once the
    // second time.
    for (std::size_t seen = 0;;) {
      for (; seen < m_states.size(); ++seen) {
        if (m_states[seen].find(text) != std::string::npos) return true;
      }
      // Tested after the states were searched, so one that came in during the last Take still
      // counts. The wait may pass its deadline by up to the 50 ms of that Take.
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Take(50ms);
    }
  }
  // Takes what arrives for the time given.
  void Take(std::chrono::milliseconds period) {
    // The whole period goes into the microseconds field, which must stay below 1,000,000: 100 ms
    // gives 100,000, but a full second would be refused. A period of zero would mean no timeout,
    // and recv would block until something came.
    timeval wait{0, static_cast<suseconds_t>(period.count() * 1000)};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char state[4096];
    // One call takes at most one datagram and returns as soon as it has it, so the period is an
    // upper bound. On a timeout recv gives -1 and nothing is added; a datagram longer than the
    // buffer is cut to 4096 bytes.
    const ssize_t length = ::recv(m_fd, state, sizeof state, 0);
    if (length >= 0) m_states.emplace_back(state, static_cast<std::size_t>(length));
  }
  const std::vector<std::string>& States() const { return m_states; }

 private:
  // Declared before m_path because members are initialised in this order and the path is built
  // from the folder.
  TempDir m_folder{"qv-notify-"};
  fs::path m_path;
  int m_fd = -1;
  std::optional<ScopedVariable> m_variable;
  std::vector<std::string> m_states;
};

// The options shared by the tests that run without a configuration file; rest follows them in the
// order given.
std::vector<std::string> Relay(std::uint16_t port, const std::string& device,
                               std::vector<std::string> rest = {}) {
  std::vector<std::string> options = {"--port", std::to_string(port), "--device", device,
                                      "--no-converter"};
  options.insert(options.end(), rest.begin(), rest.end());
  return options;
}

// A socket of the test's own bound to the port on every address, or -1 when it cannot take it.
int BoundUdpSocket(std::uint16_t port) {
  // The address is left zero, which is INADDR_ANY, and no SO_REUSEADDR is set, so the bind fails
  // while another socket holds the port. The caller owns the descriptor returned and closes it.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// The output speed, as one of the termios constants such as B9600, not as a plain number of bauds.
speed_t SpeedOf(const FoundLine& line) {
  const termios settings = line.Settings();
  return ::cfgetospeed(&settings);
}

// ---- What systemd is told.

// A relay that cannot open its line or its port ends without a word to systemd.
struct NotReadyCase {
  const char* name;
  // Decides both how the device path is spelt and whether the test holds the port itself, so each
  // row fails for one reason.
  bool deviceMissing;  // otherwise the port is taken
  int exitCode;
};

constexpr NotReadyCase kNotReady[] = {{"device_missing", true, 69}, {"port_taken", false, 71}};

TEST(RelayNotifies, ReadyOnlyOnceTheLineIsOpenThenStatusAndStopping) {
  for (const NotReadyCase& row : kNotReady) {
    SCOPED_TRACE(row.name);
    // Fresh objects for each row: states left from one row would otherwise fail the empty
    // comparison of the next.
    FoundLine line;
    NotifySocket manager;
    const std::uint16_t port = FreeUdpPort();
    const int held = row.deviceMissing ? -1 : BoundUdpSocket(port);
    // For device_missing both sides are true, as held is -1; for port_taken both are false. It
    // fails when the test could not take the port, since the relay would then have no reason to
    // end.
    ASSERT_EQ(held < 0, row.deviceMissing);
    const std::string device = line.pty.DevicePath() + (row.deviceMissing ? "-missing" : "");
    // Returns after the relay's end, so whatever it sent is already queued on the socket, and the
    // short Take below is enough to show it.
    EXPECT_EQ(RunRelay(Relay(port, device)), row.exitCode);
    if (held >= 0) ::close(held);
    manager.Take(100ms);
    EXPECT_EQ(manager.States(), std::vector<std::string>{});
  }
  FoundLine line;
  // Declared before the relay, which inherits NOTIFY_SOCKET when it starts. Destruction runs the
  // other way round, so the socket outlives the relay.
  NotifySocket manager;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, line.pty.DevicePath(), {"--stats", "1"}));
  ASSERT_TRUE(manager.WaitFor("READY=1")) << relay.Log();
  // The line was made transparent before the relay said it was ready.
  EXPECT_FALSE(line.AsFound());
  EXPECT_NE(relay.Log().find("relaying UDP port"), std::string::npos) << relay.Log();
  // Looks at the first state, not just at some state: nothing may be sent ahead of readiness, and
  // the status must travel in the same datagram as READY=1.
  EXPECT_NE(manager.States().front().find("READY=1\nSTATUS=UDP port " + std::to_string(port) +
                                          " to " + line.pty.DevicePath() + ", line present; "),
            std::string::npos)
      << manager.States().front();
  UdpSender sender;
  sender.Send(port, ToBytes("hello"));
  EXPECT_EQ(line.pty.Read(5), ToBytes("hello"));
  EXPECT_TRUE(manager.WaitFor("STATUS=UDP port " + std::to_string(port) + " to " +
                              line.pty.DevicePath() +
                              ", line present; received 1 datagram (5 bytes), written 1"));
  relay.Stop();
  EXPECT_TRUE(manager.WaitFor("STOPPING=1", 2s));
}

TEST(RelayNotifies, KeepsTheWatchdogFedAtTheIntervalAsked) {
  FoundLine line;
  NotifySocket manager;
  // The variable counts microseconds, so 200000 is a period of 200 ms. It has to be set before the
  // relay starts, as the relay reads its own copy of the environment.
  const ScopedVariable watchdog("WATCHDOG_USEC", "200000");
  RelayUnderTest relay(Relay(FreeUdpPort(), line.pty.DevicePath()));
  ASSERT_TRUE(manager.WaitFor("READY=1")) << relay.Log();
  // No datagram comes: the relay's wait wakes for the keep-alive itself, again and again.
  int keepAlives = 0;
  // At most 200 rounds of up to 100 ms, so about 20 s before the test gives up.
  for (int round = 0; round < 200 && keepAlives < 3; ++round) {
    const std::size_t before = manager.States().size();
    manager.Take(100ms);
    // The size is compared first: after a Take that timed out, back() is still the previous state,
    // and one keep-alive would be counted again and again.
    if (manager.States().size() > before && manager.States().back() == "WATCHDOG=1") ++keepAlives;
  }
  EXPECT_EQ(keepAlives, 3);
}

// A relay stuck in a write to a line that takes nothing stops feeding the watchdog, so that
// systemd restarts it.
TEST(RelayNotifies, StopsFeedingTheWatchdogWhileAWriteIsStuck) {
  FoundLine line;
  NotifySocket manager;
  const ScopedVariable watchdog("WATCHDOG_USEC", "200000");
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, line.pty.DevicePath()));
  // Shows that the watchdog was being fed before the stall; without this, the silence counted
  // below would prove nothing.
  ASSERT_TRUE(manager.WaitFor("WATCHDOG=1")) << relay.Log();
  ASSERT_TRUE(StallAWrite(relay, line.pty, port)) << relay.Log();
  // What was sent before it stuck has arrived; from now on, five periods without a keep-alive.
  manager.Take(200ms);
  // Marks where the later states begin, so that keep-alives from before the stall are left out of
  // the count.
  const std::size_t before = manager.States().size();
  for (int round = 0; round < 10; ++round) manager.Take(100ms);
  const std::vector<std::string> after(manager.States().begin() + static_cast<long>(before),
                                       manager.States().end());
  EXPECT_EQ(std::count(after.begin(), after.end(), "WATCHDOG=1"), 0);
  // The stop must get through even though the relay is still held in its write, and the exit code
  // must be that of an ordinary end.
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
}

TEST(RelayNotifies, NoWatchdogWhenNoneIsAsked) {
  FoundLine line;
  NotifySocket manager;
  RelayUnderTest relay(Relay(FreeUdpPort(), line.pty.DevicePath()));
  ASSERT_TRUE(manager.WaitFor("READY=1")) << relay.Log();
  // Here the timeout is the pass. States taken while waiting for READY=1 are searched as well, so
  // an early keep-alive would also be found.
  EXPECT_FALSE(manager.WaitFor("WATCHDOG=1", 1s));
}

// ---- SIGHUP reads the configuration again.

class RelayReload : public ::testing::Test {
 protected:
  // The stream is a temporary, closed at the end of the statement, so the file is complete on disk
  // before a test sends SIGHUP. Opening it replaces the earlier contents.
  void WriteConfig(const std::string& text) { std::ofstream(Config()) << text; }
  std::string Config() const { return (m_folder.Path() / "relay.conf").string(); }
  // rest is added as it stands and must end its own lines: port 5000, device /dev/x and
  // "line=9600,8N1\n" give three lines.
  std::string Lines(std::uint16_t port, const std::string& device, const std::string& rest) {
    return "port=" + std::to_string(port) + "\ndevice=" + device + "\n" + rest;
  }

  TempDir m_folder{"qv-reload-"};
};

TEST_F(RelayReload, LineSettingsGoOnTheOpenLineWithoutLosingADatagram) {
  FoundLine line;
  NotifySocket manager;
  const std::uint16_t port = FreeUdpPort();
  WriteConfig(Lines(port, line.pty.DevicePath(), "no-converter=true\nline=9600,8N1\n"));
  RelayUnderTest relay({"--config", Config()});
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  EXPECT_EQ(SpeedOf(line), B9600);
  // A paced stream, the reload asked for in its middle.
  constexpr int kDatagrams = 200;
  UdpSender sender;
  // The datagrams run from "d1000;" to "d1199;", six bytes each and 1200 in all. As every one is
  // different, a lost, doubled or misplaced datagram shows when the whole stream is compared.
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < kDatagrams; ++i) {
    std::string text = "d";  // appended: GCC 12 at -O3 warns of a concatenation here
    text += std::to_string(1000 + i);
    text += ';';
    const std::vector<std::uint8_t> datagram = ToBytes(text);
    expected.insert(expected.end(), datagram.begin(), datagram.end());
    sender.Send(port, datagram);
    // True once, at i = 100, just after "d1100;" was sent. The 99 datagrams that follow are sent
    // while the reload is asked for and carried out.
    if (i == kDatagrams / 2) {
      WriteConfig(Lines(port, line.pty.DevicePath(), "no-converter=true\nline=115200,8N1\n"));
      relay.Signal(SIGHUP);
    }
    // Spreads the 200 datagrams over at least 400 ms, so that the stream is not over before the
    // reload begins.
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(line.pty.Read(expected.size()), expected);
  ASSERT_TRUE(relay.WaitForLog("reload: line 9600,8N1 -> 115200,8N1")) << relay.Log();
  EXPECT_EQ(SpeedOf(line), B115200);
  EXPECT_TRUE(manager.WaitFor("RELOADING=1"));
  EXPECT_TRUE(manager.WaitFor("READY=1\nSTATUS=UDP port " + std::to_string(port) + " to " +
                              line.pty.DevicePath() + ", line present; received "));
  relay.Stop();
  EXPECT_TRUE(line.AsFound());
}

TEST_F(RelayReload, ANewPortOpensBeforeTheOldOneCloses) {
  FoundLine line;
  const std::uint16_t oldPort = FreeUdpPort();
  std::uint16_t newPort = FreeUdpPort();
  // Two calls may give the same port, as nothing holds the first one in between. With equal ports
  // the reload would have no change of port to log.
  for (int i = 0; i < 100 && newPort == oldPort; ++i) newPort = FreeUdpPort();
  WriteConfig(Lines(oldPort, line.pty.DevicePath(), "no-converter=true\n"));
  RelayUnderTest relay({"--config", Config()});
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  UdpSender sender;
  sender.Send(oldPort, ToBytes("old"));
  // Read before the reload, so this datagram has surely passed through the old port by then.
  EXPECT_EQ(line.pty.Read(3), ToBytes("old"));
  WriteConfig(Lines(newPort, line.pty.DevicePath(), "no-converter=true\n"));
  relay.Signal(SIGHUP);
  ASSERT_TRUE(relay.WaitForLog("reload: port " + std::to_string(oldPort) + " -> " +
                               std::to_string(newPort)))
      << relay.Log();
  sender.Send(newPort, ToBytes("new"));
  EXPECT_EQ(line.pty.Read(3), ToBytes("new"));
  // The old port is free again, the counters went on.
  const int probe = BoundUdpSocket(oldPort);
  EXPECT_GE(probe, 0);
  if (probe >= 0) ::close(probe);
  relay.Stop();
  // One datagram went through each port, hence 2 and 2; counters started anew by the reload would
  // show 1.
  EXPECT_EQ(LastCounters(relay.Log()), (std::vector<std::uint64_t>{2, 2, 0, 0})) << relay.Log();
}

TEST_F(RelayReload, ANewDeviceAndConverterTakeOver) {
  FoundLine first;
  FoundLine second;
  const std::uint16_t port = FreeUdpPort();
  WriteConfig(Lines(port, first.pty.DevicePath(), "no-converter=true\n"));
  RelayUnderTest relay({"--config", Config()});
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  // Device, converter and line settings change in a single reload, so they have to take effect
  // together.
  WriteConfig(Lines(port, second.pty.DevicePath(),
                    "converter=" + ConverterPath("b_append10") + "\nline=19200,8N1\n"));
  relay.Signal(SIGHUP);
  ASSERT_TRUE(relay.WaitForLog("reload: device " + first.pty.DevicePath() + " -> " +
                               second.pty.DevicePath()))
      << relay.Log();
  // The old line was let go as it was found; the new one has its settings.
  EXPECT_TRUE(first.AsFound());
  EXPECT_EQ(SpeedOf(second), B19200);
  UdpSender sender;
  sender.Send(port, ToBytes("x"));
  // The converter adds ten digits to the one byte sent, which makes 11; a bare "x" would mean the
  // reload left the converter out.
  EXPECT_EQ(second.pty.Read(11), ToBytes("x0123456789"));
  relay.Stop();
  EXPECT_TRUE(second.AsFound());
}

struct RefusedCase {
  const char* name;
  // Joined directly to the device path, so it begins either with a newline that ends the device
  // line or, as in "-missing\n", with more of the path itself.
  const char* rest;    // the new file's lines after port and device
  const char* logged;  // the reason the log gives
};

// GoogleTest finds this by the argument's namespace and prints the row's name in messages instead
// of the struct's raw bytes.
void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }

// WithParamInterface is used because RelayReload already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class RelayReloadRefused : public RelayReload, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RelayReloadRefused, KeepsTheRunningConfiguration) {
  FoundLine line;
  const std::uint16_t port = FreeUdpPort();
  WriteConfig(Lines(port, line.pty.DevicePath(), "no-converter=true\nline=9600,8N1\n"));
  RelayUnderTest relay({"--config", Config()});
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  // The path and rest are passed as one argument, which lets the device_missing row change the
  // path. Every row also asks for 115200, so a refused file that was applied in part would show in
  // the speed.
  WriteConfig(Lines(port, line.pty.DevicePath() + GetParam().rest, ""));
  relay.Signal(SIGHUP);
  ASSERT_TRUE(relay.WaitForLog("the running configuration is kept")) << relay.Log();
  EXPECT_NE(relay.Log().find(GetParam().logged), std::string::npos) << relay.Log();
  EXPECT_EQ(relay.Log().find("reload: line"), std::string::npos) << relay.Log();
  // Still the speed of the first file: the refusal must leave the open line untouched, not set it
  // and turn back later.
  EXPECT_EQ(SpeedOf(line), B9600);
  UdpSender sender;
  sender.Send(port, ToBytes("still"));
  EXPECT_EQ(line.pty.Read(5), ToBytes("still"));
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0);
}

// The last argument names each instance after its row. GoogleTest needs these names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, RelayReloadRefused,
    ::testing::Values(
        RefusedCase{"misspelt_name", "\nno-converter=true\nline=115200,8N1\nlnie=1\n", "lnie"},
        RefusedCase{"bad_line", "\nno-converter=true\nline=115200,9N1\n", "--line"},
        RefusedCase{"device_missing", "-missing\nno-converter=true\nline=115200,8N1\n",
                    "Can't open COM port."},
        RefusedCase{"converter_refused", "\nconverter=/nonexistent/none.so\nline=115200,8N1\n",
                    "the converter is refused"},
        RefusedCase{"listening_address_changed",
                    "\nno-converter=true\nline=115200,8N1\nlisten=127.0.0.1\nallow=127.0.0.1\n",
                    "--listen, --allow change only with a restart"},
        RefusedCase{"return_path_asked", "\nno-converter=true\nline=115200,8N1\nreply=true\n",
                    "--reply change only with a restart"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelayReloadWithoutConfig, SaysThereIsNothingToReloadAndRunsOn) {
  FoundLine line;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, line.pty.DevicePath()));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  // Left to its default action, SIGHUP would end the process, so the relay has to handle it even
  // without a file to read.
  relay.Signal(SIGHUP);
  ASSERT_TRUE(relay.WaitForLog("SIGHUP: no --config file, nothing to reload")) << relay.Log();
  UdpSender sender;
  sender.Send(port, ToBytes("on"));
  EXPECT_EQ(line.pty.Read(2), ToBytes("on"));
  // An empty optional means that no exit code came within 100 ms. An exit code of 0 would fail
  // here too, since the optional would then hold a value.
  EXPECT_FALSE(relay.Wait(100ms)) << relay.Log();
  relay.Stop();
}

// ---- The trace.

// The trace with each time stamp made "T".
std::string Untimed(const std::string& trace) {
  // With multiline, ^ matches at the start of every line, so each record's header is caught; the
  // dump lines begin with an offset and stay as they are. Static, so the pattern is compiled once.
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z )",
                                std::regex::multiline);
  return std::regex_replace(trace, stamp, "T ");
}

TEST(RelayTrace, DumpsEachDatagramInAndOut) {
  FoundLine line;
  TempDir folder("qv-trace-");
  const fs::path trace = folder.Path() / "trace.txt";
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay({"--port", std::to_string(port), "--device", line.pty.DevicePath(),
                        "--converter", ConverterPath("b_append10"), "--trace", trace.string()});
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  // A UdpClient, since the expected text below needs the port the datagram came from.
  UdpClient sender;
  sender.Send(port, ToBytes(std::string("hello, world\x01\x02\x7f", 15)));
  // 15 bytes sent and ten added by the converter make 25. Waiting for them ensures the datagram
  // went through before the relay is asked to stop.
  EXPECT_EQ(line.pty.Read(25).size(), 25u);
  relay.Stop();
  // The in record holds the bytes as received and the out record those after the converter. At 16
  // bytes a row, 25 bytes take rows of 16 and 9; the bytes 01, 02 and 7f appear as dots.
  EXPECT_EQ(Untimed(ReadText(trace)),
            "T in from 127.0.0.1:" + std::to_string(sender.Port()) +
                " length 15\n"
                "00000000  68 65 6c 6c 6f 2c 20 77  6f 72 6c 64 01 02 7f     |hello, world...|\n"
                "T out to " +
                line.pty.DevicePath() +
                " length 25\n"
                "00000000  68 65 6c 6c 6f 2c 20 77  6f 72 6c 64 01 02 7f 30  |hello, world...0|\n"
                "00000010  31 32 33 34 35 36 37 38  39                       |123456789|\n");
  // Its time stamps are the time of day in UTC, to the microsecond.
  EXPECT_TRUE(std::regex_search(ReadText(trace),
                                std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z in )")));
}

TEST(RelayTrace, Sigusr2TurnsItOffAndOnAgain) {
  FoundLine line;
  TempDir folder("qv-trace-");
  const fs::path trace = folder.Path() / "trace.txt";
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(Relay(port, line.pty.DevicePath(), {"--trace", trace.string()}));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  UdpSender sender;
  // Returns after the text has come out of the line, so a signal sent next can't overtake the
  // datagram and switch the trace before it is handled.
  const auto relayed = [&](const std::string& text) {
    sender.Send(port, ToBytes(text));
    EXPECT_EQ(line.pty.Read(text.size()), ToBytes(text));
  };
  relayed("one");
  relay.Signal(SIGUSR2);
  ASSERT_TRUE(relay.WaitForLog("SIGUSR2: trace off")) << relay.Log();
  relayed("two");
  relay.Signal(SIGUSR2);
  ASSERT_TRUE(relay.WaitForLog("SIGUSR2: trace on, to " + trace.string())) << relay.Log();
  relayed("three");
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0);
  const std::string text = ReadText(trace);
  // The bars enclose a row's text column, so "|one|" matches a datagram of exactly these three
  // bytes.
  EXPECT_NE(text.find("|one|"), std::string::npos) << text;
  EXPECT_EQ(text.find("|two|"), std::string::npos) << text;
  EXPECT_NE(text.find("|three|"), std::string::npos) << text;
}

TEST(RelayTrace, BeginsANewFileAtItsCap) {
  FoundLine line;
  TempDir folder("qv-trace-");
  const fs::path trace = folder.Path() / "trace.txt";
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(
      Relay(port, line.pty.DevicePath(), {"--trace", trace.string(), "--trace-max", "1"}));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  UdpSender sender;
  // Each datagram of 64 bytes takes 2 x (header + 4 dump lines), some 600 bytes of the 1 KiB.
  for (int i = 0; i < 5; ++i) {
    // 60 letters and four digits fill four dump rows of 16 exactly, so the last row ends in
    // "a1000|" to "a1004|", which tells the datagrams apart in the files.
    const std::string datagram = std::string(60, 'a') + std::to_string(1000 + i);
    sender.Send(port, ToBytes(datagram));
    EXPECT_EQ(line.pty.Read(datagram.size()).size(), datagram.size());
  }
  relay.Stop();
  const std::string last = ReadText(trace);
  // The file before the current one. Two datagrams don't fit under the cap together, so the fifth,
  // 1004, is in the current file and the fourth, 1003, in this one.
  const std::string before = ReadText(fs::path(trace.string() + ".1"));
  EXPECT_LE(last.size(), 1024u);
  EXPECT_LE(before.size(), 1024u);
  EXPECT_NE(last.find("a1004|"), std::string::npos) << last;
  EXPECT_NE(before.find("a1003|"), std::string::npos) << before;
  // Each file starts with a whole record.
  EXPECT_TRUE(std::regex_search(last, std::regex(R"(^\S+ in from 127\.0\.0\.1:)"))) << last;
  EXPECT_TRUE(std::regex_search(before, std::regex(R"(^\S+ in from 127\.0\.0\.1:)"))) << before;
}

// ---- The metrics file.

TEST(RelayMetrics, FileIsValidAndHoldsTheCounters) {
  FoundLine line;
  TempDir folder("qv-metrics-");
  const fs::path metrics = folder.Path() / "quorvellin-relay-sign.prom";
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(
      Relay(port, line.pty.DevicePath(), {"--metrics-file", metrics.string(), "--name", "sign"}));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  // Written as soon as the relay runs (just after it logs so).
  EXPECT_TRUE(WaitUntil(
      [&] {
        // While the file does not exist yet, ReadText gives an empty string, the search fails and
        // the wait goes on.
        return ReadText(metrics).find("quorvellin_relay_line_present{relay=\"sign\"} 1\n") !=
               std::string::npos;
      },
      20s))
      << ReadText(metrics);
  UdpSender sender;
  // 3, 5 and 2 bytes: the three datagrams and ten bytes expected of the counters below.
  for (const char* datagram : {"abc", "defgh", "ij"}) {
    sender.Send(port, ToBytes(datagram));
    EXPECT_EQ(line.pty.Read(std::strlen(datagram)), ToBytes(datagram));
  }
  relay.Stop();
  // The file is read after the relay has ended, so that the values compared are its final ones.
  ASSERT_EQ(relay.Wait(), 0);
  const std::string text = ReadText(metrics);
  // The build_info sample stops before the version's value, so the test holds for whichever
  // version is built.
  for (const char* sample : {
           "quorvellin_relay_received_datagrams_total{relay=\"sign\"} 3\n",
           "quorvellin_relay_received_bytes_total{relay=\"sign\"} 10\n",
           "quorvellin_relay_written_datagrams_total{relay=\"sign\"} 3\n",
           "quorvellin_relay_written_bytes_total{relay=\"sign\"} 10\n",
           "quorvellin_relay_dropped_datagrams_total{relay=\"sign\",reason=\"line_away\"} 0\n",
           "quorvellin_relay_reconnects_total{relay=\"sign\"} 0\n",
           "# TYPE quorvellin_relay_received_datagrams_total counter\n",
           "quorvellin_relay_build_info{relay=\"sign\",version=\"",
       }) {
    EXPECT_NE(text.find(sample), std::string::npos) << sample << " in\n" << text;
  }
  // No temporary file may stay beside the metrics file once the relay has ended.
  EXPECT_FALSE(fs::exists(metrics.string() + ".tmp"));
  // The path is handed over as $1, after "sh" as $0, so the shell does not parse its characters.
  // Errors are merged into the output to be captured. Without promtool the shell's exit code is
  // not 0 and the test fails.
  const ChildResult check =
      RunChild({"sh", "-c", "promtool check metrics < \"$1\" 2>&1", "sh", metrics.string()},
               ChildOptions().PipeOutput());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // Compared apart from the exit code, so that any remark promtool prints fails the test as well.
  EXPECT_EQ(check.output, "");
}

}  // namespace
}  // namespace qv::test
