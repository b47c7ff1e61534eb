// quorvellin-relay through its program file: real datagrams on 127.0.0.1, a real line, its exit
// codes and its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/net.h"
#include "tests/relay/relay_test_support.h"
#include "tests/support/platform.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

// Extends its own copy of the first list and returns it, so that nested calls can build on
// temporaries; the order is kept, `first` before `then`.
std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// With port 5000 and --no-converter on Linux this gives --port, 5000, --device, the
// pseudo-terminal's path, --no-converter.
std::vector<std::string> OnPortAndLine(std::uint16_t port, const Pty& pty,
                                       const std::vector<std::string>& rest) {
  return Joined(Joined({"--port", std::to_string(port)}, LineOptions(pty)), rest);
}

// ---- Input the relay refuses, and what it cannot get: one log line and the exit code.

struct RefusedCase {
  const char* name;
  std::function<std::vector<std::string>()> arguments;  // made when the row runs
  int exitCode;
  const char* logged;  // what the one log line names
  Runs runs = Runs::Everywhere;
};

// Rows print as their names in the test list.
void PrintTo(const RefusedCase& row, std::ostream* out) { *out << row.name; }

std::vector<std::string> OnPort2000(const std::vector<std::string>& rest) {
  return Joined({"--port", "2000"}, rest);
}

// A row's arguments as they stand, and after "--port 2000".
std::function<std::vector<std::string>()> Given(std::vector<std::string> arguments) {
  // The lambda holds its own copy of the list, because the parameter is gone by the time the row
  // runs.
  return [arguments] { return arguments; };
}
std::function<std::vector<std::string>()> WithPort(const std::vector<std::string>& rest) {
  return Given(OnPort2000(rest));
}

// The folder of the rows' config files, kept while the tests run.
const TempDir& ConfigFolder() {
  static const TempDir folder("qv-relay-config-");
  return folder;
}

// A row that gives the relay a config file with this text, written when the row runs.
std::function<std::vector<std::string>()> FromConfig(std::string text) {
  return [text] {
    static int files = 0;
    const std::filesystem::path path =
        ConfigFolder().Path() / ("relay-" + std::to_string(++files) + ".conf");
    std::ofstream(path, std::ios::binary) << text;
    return std::vector<std::string>{"--config", HostPath(path.string())};
  };
}

const RefusedCase kRefusedCases[] = {
    {"port_zero", Given({"--port", "0", "--com", "3"}), 64, "--port"},
    {"port_above_65535", Given({"--port", "70000", "--com", "3"}), 64, "--port"},
    {"port_not_a_number", Given({"--port", "x1", "--com", "3"}), 64, "--port"},
    {"port_missing", Given({"--com", "3"}), 64, "--port"},
    {"no_line_named", WithPort({}), 64, "--com or --device"},
    {"com_and_device", WithPort({"--com", "3", "--device", "/dev/ttyS2"}), 64, "--com"},
    {"com_zero", WithPort({"--com", "0"}), 64, "--com"},
    {"converter_and_no_converter",
     WithPort({"--com", "3", "--converter", "x.so", "--no-converter"}), 64, "--converter"},
    {"line_speed_missing", WithPort({"--com", "3", "--line", "8N1"}), 64, "--line"},
    {"line_parity_unknown", WithPort({"--com", "3", "--line", "9600,8X1"}), 64, "--line"},
    {"line_data_bits_9", WithPort({"--com", "3", "--line", "9600,9N1"}), 64, "--line"},
    {"line_stop_bits_3", WithPort({"--com", "3", "--line", "9600,8N3"}), 64, "--line"},
    {"line_flow_unknown", WithPort({"--com", "3", "--line", "9600,8N1,dtrdsr"}), 64, "--line"},
    {"stats_zero", WithPort({"--com", "3", "--stats", "0"}), 64, "--stats"},
    {"option_unknown", WithPort({"--com", "3", "--baud", "9600"}), 64, "--baud"},
    {"port_hexadecimal", Given({"--port", "0x7d0", "--com", "3"}), 64,
     "--port: Value 0x7d0 is not a decimal number"},
    {"port_with_plus_sign", Given({"--port", "+2000", "--com", "3"}), 64,
     "--port: Value +2000 is not a decimal number"},
    {"com_hexadecimal", WithPort({"--com", "0x3"}), 64, "--com: Value 0x3 is not a decimal number"},
    {"stats_hexadecimal", WithPort({"--com", "3", "--stats", "0x10"}), 64,
     "--stats: Value 0x10 is not a decimal number"},
    {"spin_above_a_second", WithPort({"--com", "3", "--spin", "1000001"}), 64,
     "--spin: Value 1000001 not in range 0 to 1000000"},
    {"spin_hexadecimal", WithPort({"--com", "3", "--spin", "0x10"}), 64,
     "--spin: Value 0x10 is not a decimal number"},
    // Leading zeros are decimal: COM10, not COM8.
    {"com_with_leading_zero", WithPort({"--no-converter", "--com", "010"}), 69,
     "COM10: ", Runs::LinuxOnly},
    {"config_missing", WithPort({"--com", "3", "--config", "/nonexistent/relay.conf"}), 66,
     "--config"},
    {"log_file_in_no_folder", WithPort({"--com", "3", "--log", "/nonexistent/relay.log"}), 73,
     "--log: /nonexistent/relay.log: No such file or directory"},
    {"config_is_a_folder",
     [] {
       return std::vector<std::string>{"--config", HostPath(ConfigFolder().Path().string())};
     },
     66, ": is a directory"},
    {"config_key_unknown", FromConfig("port=2000\nbaud=9600\ncom=3\n"), 64,
     ".conf:2: unknown option \"baud\""},
    {"config_key_misspelt", FromConfig("port=2000\ncom=3\nlines=9600,8N1\n"), 64,
     ".conf:3: unknown option \"lines\""},
    {"config_key_in_capitals", FromConfig("port=2000\ncom=3\nLine=9600,8N1\n"), 64,
     ".conf:3: unknown option \"Line\""},
    {"config_line_not_name_value", FromConfig("port=2000\nthis is not ini\ncom=3\n"), 64,
     ".conf:2: expected name=value, found \"this is not ini\""},
    {"config_key_repeated",
     FromConfig("device=/dev/full\nport=2000\n\n# the sign's line\ndevice=/dev/null\n"), 64,
     ".conf:5: \"device\" given again, first on line 1"},
    {"config_comment_after_value", FromConfig("port=2000\ncom=3\nline=9600,8N1 ; the sign\n"), 64,
     ".conf:3: a comment after the value of \"line\""},
    {"config_other_section", FromConfig("port=2000\n[serial]\ncom=3\n"), 64,
     ".conf:2: unknown section [serial]"},
    {"config_port_hexadecimal", FromConfig("port=0x7d0\ncom=3\n"), 64,
     "--port: Value 0x7d0 is not a decimal number"},
    {"converter_missing",
     [] {
       return OnPort2000({"--com", "3", "--converter", ConverterPath("no_such_converter")});
     },
     78, "no_such_converter"},
    {"converter_without_entries",
     [] {
       return OnPort2000({"--com", "3", "--converter", ConverterPath("neither")});
     },
     78, "is refused: Error in DLL."},
    {"device_missing", WithPort({"--no-converter", "--device", "/dev/qv-no-such-line"}), 69,
     "Can't open COM port. (error = 2)", Runs::LinuxOnly},
    {"com_port_missing", WithPort({"--no-converter", "--com", "9"}), 69,
     "Can't open COM port. (error = 2)"},
    {"group_not_multicast", WithPort({"--com", "3", "--group", "192.0.2.1%lo"}), 64,
     "--group: expected a multicast address"},
    {"allow_prefix_too_long", WithPort({"--com", "3", "--allow", "10.0.0.0/33"}), 64,
     "--allow: expected an address or a prefix"},
    {"allow_not_an_address", WithPort({"--com", "3", "--allow", "sign.example"}), 64,
     "--allow: expected an address or a prefix"},
    {"group_on_one_address",
     WithPort({"--com", "3", "--listen", "127.0.0.1", "--group", "239.192.0.1"}), 64,
     "not on 127.0.0.1"},
    {"group_v6_on_v4_socket", WithPort({"--com", "3", "--listen", "0.0.0.0", "--group", "ff15::7"}),
     64, "an IPv6 group needs an IPv6 socket"},
    {"source_without_group", WithPort({"--com", "3", "--source", "192.0.2.1"}), 64,
     "--source: the source of the groups"},
    {"source_of_other_family",
     WithPort({"--com", "3", "--group", "232.1.1.1", "--source", "2001:db8::1"}), 64,
     "are of different families"},
    {"listen_on_no_such_interface",
     WithPort({"--no-converter", "--com", "3", "--listen", "qv-no-such-if"}), 71,
     "no interface qv-no-such-if here"},
    // Wine answers ERROR_ACCESS_DENIED to line settings on a COM port opened for writing only, as
    // the relay opens it: the relay reports a line that refuses its settings.
    {"line_refused_by_wine",
     [] {
       return std::vector<std::string>{
           "--port",  std::to_string(FreeUdpPort()), "--com", "3", "--no-converter", "--line",
           "9600,8N1"};
     },
     74, "Can't apply the line settings to COM3: ", Runs::WindowsOnly},
    // The return path's options.
    {"reply_without_port", Given({"--com", "3", "--reply"}), 64, "--reply requires --port"},
    {"reply_and_send_to", WithPort({"--com", "3", "--reply", "--send-to", "127.0.0.1:9"}), 64,
     "--reply excludes --send-to"},
    {"send_to_without_port_number", Given({"--com", "3", "--send-to", "127.0.0.1"}), 64,
     "--send-to: expected HOST:PORT"},
    {"send_to_names_nothing", Given({"--com", "3", "--send-to", "no-such-host.invalid:9"}), 64,
     "--send-to: no-such-host.invalid names no IPv4 address"},
    {"gap_without_return_path", WithPort({"--com", "3", "--gap", "4"}), 64,
     "--gap: only with --reply or --send-to"},
    {"gap_zero", WithPort({"--com", "3", "--reply", "--gap", "0"}), 64,
     "--gap: Value 0 not in range 0.001"},
    {"delimiter_unknown_escape", WithPort({"--com", "3", "--reply", "--delimiter", "\\q"}), 64,
     "--delimiter: expected bytes or C escapes"},
    {"max_size_above_65507", WithPort({"--com", "3", "--reply", "--max-size", "65508"}), 64,
     "--max-size: Value 65508 not in range 1 to 65507"},
};

class RelayRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RelayRefuses, WithItsExitCodeAndOneLine) {
  const RefusedCase& row = GetParam();
  // Skips before arguments() is called, so a row for the other platform looks up no port and
  // starts no relay.
  if (!RunsHere(row.runs)) GTEST_SKIP() << "not on " << PlatformName();
  std::string log;
  EXPECT_EQ(RunRelay(row.arguments(), &log), row.exitCode) << log;
  // A substring is enough: the row for refused settings stops at "COM3: " and leaves the reason
  // after it open.
  EXPECT_NE(log.find(row.logged), std::string::npos) << log;
  // Looks just for the end of the stamp, as the time before it differs from run to run.
  EXPECT_NE(log.find("Z "), std::string::npos) << "time stamp missing: " << log;
  // Refused before any converter is looked for: nothing but the reason.
  if (row.exitCode == 64 || row.exitCode == 66) {
    // Exactly one newline means the reason was written as a finished line with no second one. The
    // rows that expect 69, 74 or 78 are left out of this count.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayRefuses, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Relay, PortTakenExits71) {
  std::uint16_t granted = 0;
  ASSERT_EQ(net::Startup(0x0101, &granted), 0);
  const std::uint16_t port = FreeUdpPort();
  const net::SocketHandle holder = net::OpenUdpSocket();
  ASSERT_TRUE(net::BindAnyAddress(holder, port));
  Pty pty;
  std::string log;
  EXPECT_EQ(
      RunRelay(Joined({"--port", std::to_string(port), "--no-converter"}, LineOptions(pty)), &log),
      71)
      << log;
  EXPECT_NE(log.find("Can't create UDP socket. UDP port " + std::to_string(port)),
            std::string::npos)
      << log;
  // The same words as the dialog's box: here the test holds the port.
  EXPECT_NE(
      log.find(std::to_string(port) + ": " + net::ErrorText(kAddressInUse) + HeldByThisProcess()),
      std::string::npos)
      << log;
  net::CloseSocket(holder);
  net::Cleanup();
}

TEST(Relay, StatsLogsTheCountersWhileItRuns) {
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(OnPortAndLine(port, pty, {"--no-converter", "--stats", "1"}));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port")) << relay.Log();
  EXPECT_TRUE(relay.WaitForLog(
      "received 0 datagrams (0 bytes), written 0 (0 bytes), not sent 0, dropped 0"))
      << relay.Log();
  UdpSender sender;
  sender.Send(port, ToBytes("tick"));
  EXPECT_EQ(pty.Read(4), ToBytes("tick"));
  EXPECT_TRUE(
      relay.WaitForLog("received 1 datagram (4 bytes), written 1 (4 bytes), not sent 0, dropped 0"))
      << relay.Log();
}

// --log: the standard error's lines, time stamps and all, in a file of the user's choice, added to
// what it held.
TEST(Relay, LogFileHoldsTheSameLinesAsStandardError) {
  const TempDir folder("qv-relay-");
  const std::filesystem::path file = folder.Path() / "relay.log";
  std::ofstream(file, std::ios::binary) << "an earlier run's line\n";
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(
      OnPortAndLine(port, pty, {"--no-converter", "--log", HostPath(file.string())}));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port " + std::to_string(port))) << relay.Log();
  UdpSender sender;
  sender.Send(port, ToBytes("logged"));
  EXPECT_EQ(pty.Read(6), ToBytes("logged"));
  // Wine passes no console control events between its processes: the relay is ended there.
  relay.Stop();
  const auto read = [&file] {
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::erase(text, '\r');
    return text;
  };
  EXPECT_EQ(read(), "an earlier run's line\n" + relay.Log());
  if (kPlatform == Platform::Linux) {
    EXPECT_EQ(LastCounters(read()), (std::vector<std::uint64_t>{1, 1, 0, 0})) << read();
  }
}

TEST(Relay, VersionAndHelpExit0) {
  std::string log;
  EXPECT_EQ(RunRelay({"--version"}, &log), 0);
  EXPECT_EQ(RunRelay({"--help"}, &log), 0);
}

// ---- COM port 12 by the names that lead to it: Windows opens a port numbered 10 or above only by
// its name in the device namespace, whatever name the user gave.

struct NamedLineCase {
  const char* name;
  std::vector<std::string> line;  // the options that name the line
  const char* logged;             // how the log names the line, when the row checks it
  Runs runs = Runs::Everywhere;
};

// Rows print as their names in the test list.
void PrintTo(const NamedLineCase& row, std::ostream* out) { *out << row.name; }

const NamedLineCase kNamedLineCases[] = {
    {"com_12", {"--com", "12"}, "COM12:"},
    {"device_in_the_device_namespace", {"--device", R"(\\.\COM12)"}, nullptr, Runs::WindowsOnly},
    {"device_by_its_bare_name", {"--device", "COM12"}, "COM12", Runs::WindowsOnly},
};

class RelayOpensComPort12 : public ::testing::TestWithParam<NamedLineCase> {};

TEST_P(RelayOpensComPort12, AndTheDatagramsArrive) {
  const NamedLineCase& row = GetParam();
  if (!RunsHere(row.runs)) GTEST_SKIP() << "not on " << PlatformName();
  Pty pty;
  DeviceMap map(12, pty.DevicePath());
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(
      Joined(Joined({"--port", std::to_string(port)}, row.line), {"--no-converter"}));
  const std::string relaying = "relaying UDP port " + std::to_string(port) + " to ";
  ASSERT_TRUE(relay.WaitForLog(relaying)) << relay.Log();
  if (row.logged != nullptr) {
    // And the device it led to: the device map's on Linux, the device namespace's on Windows.
    const std::string device =
        kPlatform == Platform::Windows ? std::string(R"(\\.\COM12)") : pty.DevicePath();
    EXPECT_NE(relay.Log().find(relaying + row.logged + " (" + device + ")\n"), std::string::npos)
        << relay.Log();
  }
  UdpSender sender;
  sender.Send(port, ToBytes("twelve\n"));
  EXPECT_EQ(pty.Read(7), ToBytes("twelve\n"));
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayOpensComPort12, ::testing::ValuesIn(kNamedLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Datagrams relayed byte for byte, one write each, in order.

struct RelayCase {
  const char* name;
  // The relay's options besides the port and the line, given the test's folder.
  std::function<std::vector<std::string>(const TempDir&, std::uint16_t port, const Pty&)> options;
  std::vector<std::string> datagrams;
  std::function<std::string(const std::string&)> converted;  // one datagram as it goes out
};

// Rows print as their names in the test list.
void PrintTo(const RelayCase& row, std::ostream* out) { *out << row.name; }

std::string Unchanged(const std::string& datagram) { return datagram; }

std::string AllByteValues() {
  std::string bytes;
  // The int counter can reach 256 and end the loop, which an 8-bit one could not. The bytes are
  // appended one at a time because a C string would end at the NUL.
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

const RelayCase kRelayCases[] = {
    {"without_converter",
     [](const TempDir&, std::uint16_t port, const Pty& pty) {
       return OnPortAndLine(port, pty, {"--no-converter"});
     },
     {"line one\n", AllByteValues(), std::string(1, '\0'), "\r\n\x11\x13\x1b"},
     Unchanged},
    {"with_converter",
     [](const TempDir&, std::uint16_t port, const Pty& pty) {
       return OnPortAndLine(port, pty, {"--converter", ConverterPath("b_append10")});
     },
     {"first\n", AllByteValues(), "x"},
     [](const std::string& datagram) { return datagram + "0123456789"; }},
    {"with_stats_and_broadcast",
     [](const TempDir&, std::uint16_t port, const Pty& pty) {
       return OnPortAndLine(port, pty, {"--no-converter", "--stats", "1", "--broadcast"});
     },
     {"a", "bc", "def"},
     Unchanged},
    {"from_config_file",
     [](const TempDir& folder, std::uint16_t port, const Pty& pty) {
       const std::filesystem::path config = folder.Path() / "relay.conf";
       // The stream is closed when the lambda returns, so the file is complete before the relay
       // starts and reads it.
       std::ofstream file(config);
       file << "# one relay\nport=" << port << "\n";
       const std::vector<std::string> line = LineOptions(pty);
       // Drops the two dashes to turn an option into a key: --com and 3 become com=3.
       file << line[0].substr(2) << "=" << line[1] << "\n";
       file << "converter=" << ConverterPath("b_append10") << "\nstats=60\n";
       file << "broadcast=true\n";
       // Wine refuses line settings on a port opened for writing only (see line_refused_by_wine).
       if (kPlatform == Platform::Linux) file << "line=115200,8N1\n";
       return std::vector<std::string>{"--config", config.string()};
     },
     {"from a file", "\n"},
     [](const std::string& datagram) { return datagram + "0123456789"; }},
    // Leading zeros are decimal, as in the dialog's port field.
    {"port_with_leading_zeros",
     [](const TempDir&, std::uint16_t port, const Pty& pty) {
       return Joined(Joined({"--port", "00" + std::to_string(port)}, LineOptions(pty)),
                     {"--no-converter"});
     },
     {"padded"},
     Unchanged},
    {"from_config_file_saved_on_windows",
     [](const TempDir& folder, std::uint16_t port, const Pty& pty) {
       const std::filesystem::path config = folder.Path() / "relay.conf";
       std::ofstream file(config, std::ios::binary);
       // A byte-order mark, CR LF line ends, a section named for the program, blanks around "=".
       file << "\xEF\xBB\xBF; one relay\r\n[relay]\r\nport = 0" << port << "\r\n";
       const std::vector<std::string> line = LineOptions(pty);
       file << line[0].substr(2) << " = " << line[1] << "\r\nno-converter = true\r\n";
       return std::vector<std::string>{"--config", HostPath(config.string())};
     },
     {"sectioned", "\r\n"},
     Unchanged},
    // Spinning between datagrams: each still goes out whole, once, in order.
    {"with_spin",
     [](const TempDir&, std::uint16_t port, const Pty& pty) {
       return OnPortAndLine(port, pty, {"--no-converter", "--spin", "200"});
     },
     {"line one\n", AllByteValues(), std::string(1, '\0'), std::string(8192, 's'), "last"},
     Unchanged},
    // A window longer than the test: the stop is taken while the relay spins.
    {"with_spin_converter_and_stats",
     [](const TempDir&, std::uint16_t port, const Pty& pty) {
       return OnPortAndLine(
           port, pty,
           {"--converter", ConverterPath("b_append10"), "--spin", "1000000", "--stats", "1"});
     },
     {"first\n", AllByteValues(), "x"},
     [](const std::string& datagram) { return datagram + "0123456789"; }},
};

class RelayForwards : public ::testing::TestWithParam<RelayCase> {};

TEST_P(RelayForwards, EveryDatagramByteForByte) {
  const RelayCase& row = GetParam();
  TempDir folder("qv-relay-");
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  RelayUnderTest relay(row.options(folder, port, pty));
  ASSERT_TRUE(relay.WaitForLog("relaying UDP port " + std::to_string(port))) << relay.Log();
  UdpSender sender;
  std::string expected;
  std::uint64_t receivedBytes = 0;
  for (const std::string& datagram : row.datagrams) {
    sender.Send(port, ToBytes(datagram));
    expected += row.converted(datagram);
    receivedBytes += datagram.size();
  }
  EXPECT_EQ(pty.Read(expected.size()), ToBytes(expected));
  if (kPlatform == Platform::Windows) {
    // Wine passes no console control events between its processes (GenerateConsoleCtrlEvent
    // fails with ERROR_INVALID_ACCESS): the stop and the counters at exit are checked on Linux.
    return;
  }
  relay.Stop();
  EXPECT_EQ(relay.Wait(), 0) << relay.Log();
  const std::string n = std::to_string(row.datagrams.size());
  const char* datagrams = row.datagrams.size() == 1 ? " datagram (" : " datagrams (";
  EXPECT_NE(relay.Log().find("received " + n + datagrams + std::to_string(receivedBytes) +
                             " bytes), written " + n + " (" + std::to_string(expected.size()) +
                             " bytes), not sent 0, dropped 0"),
            std::string::npos)
      << relay.Log();
  EXPECT_TRUE(pty.Drain().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayForwards, ::testing::ValuesIn(kRelayCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
