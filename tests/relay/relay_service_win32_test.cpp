// quorvellin-relay.exe as a Windows service under Wine's service control manager: installed and
// removed by its own commands, started and stopped with net, relaying to the test's line. The
// services live while a program runs in the prefix: this test is that program.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/relay/relay_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"

namespace qv::test {
namespace {

// Relative to HKEY_LOCAL_MACHINE. The closing backslash lets a service's name be appended as it
// is. It must stay above kLogSourceKey, whose initializer reads it.
const std::string kServicesKey = R"(SYSTEM\CurrentControlSet\Services\)";
// The event source belongs to the program, not to one service: its key holds no service name, so
// all services made here share it.
const std::string kLogSourceKey = kServicesKey + R"(EventLog\Application\Quorvellin relay)";

std::string RelayProgram() { return HostPath(QV_RELAY_COMMAND); }

// The relay's own commands take the bare name; net, the service manager and the registry take this
// prefixed one.
std::string ServiceName(const std::string& name) { return "QuorvellinRelay-" + name; }

// A name of its own for every service a test makes.
std::string FreshName() {
  // The process id keeps apart test programs running at once, the counter the services within one:
  // process 1234 makes qvtest1234-1, then qvtest1234-2.
  static int made = 0;
  return "qvtest" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++made);
}

// The program run to its end: its exit code and standard error.
int RunProgram(const std::vector<std::string>& argv, std::string* errors = nullptr) {
  // Declared before the child, so that the folder outlives it: the child's error file is in there.
  const TempDir folder("qv-service-run-");
  const std::filesystem::path log = folder.Path() / "errors.txt";
  ChildProcess child(argv, ChildOptions().ErrorsTo(log));
  // The file is read only after the child has ended, when all its output is there. An errors
  // string used again is overwritten, so it holds the last run alone.
  const int code = child.Wait();
  if (errors != nullptr) {
    std::ifstream file(log, std::ios::binary);
    errors->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return code;
}

std::optional<std::string> RegistryText(const std::string& key, const char* value) {
  // A value that doesn't fit in the buffer fails the call, and so reads as nothing, like a missing
  // one.
  char text[2048];
  DWORD size = sizeof text;
  // RRF_NOEXPAND gives the text as stored, with any %NAME% left in it. RegGetValue sees to the
  // closing null, which the return below relies on.
  if (::RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), value,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, text,
                     &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::string(text);
}

std::optional<DWORD> RegistryNumber(const std::string& key, const char* value) {
  DWORD number = 0;
  DWORD size = sizeof number;
  // The type filter makes a value of another type read as nothing, so comparing the result with a
  // number checks the stored type too.
  if (::RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_REG_DWORD, nullptr, &number,
                     &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return number;
}

std::vector<DWORD> RegistryWords(const std::string& key, const char* value) {
  std::vector<DWORD> words(64);
  // In bytes both ways: the buffer's 256 going in, the value's length coming out. An 11-word value
  // comes back as 44, and the resize below cuts the vector to 11.
  DWORD size = static_cast<DWORD>(words.size() * sizeof(DWORD));
  if (::RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), value, RRF_RT_REG_BINARY, nullptr,
                     words.data(), &size) != ERROR_SUCCESS) {
    return {};
  }
  words.resize(size / sizeof(DWORD));
  return words;
}

bool KeyExists(const std::string& key) {
  HKEY opened = nullptr;
  // Any failure to open the key counts as no key.
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(opened);
  return true;
}

// The service's status as the manager has it; nothing when there is no such service.
std::optional<SERVICE_STATUS> Status(const std::string& service) {
  // Asks only for the rights to connect and to query, and closes both handles before returning:
  // the manager deletes a service only once no handle to it is open.
  const SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  const SC_HANDLE handle = ::OpenServiceA(manager, service.c_str(), SERVICE_QUERY_STATUS);
  std::optional<SERVICE_STATUS> status;
  if (handle != nullptr) {
    SERVICE_STATUS found{};
    if (::QueryServiceStatus(handle, &found)) status = found;
    ::CloseServiceHandle(handle);
  }
  ::CloseServiceHandle(manager);
  return status;
}

// Waits until the service is in state or stopped, at most 30 s: the status then.
std::optional<SERVICE_STATUS> WaitForState(const std::string& service, DWORD state) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const std::optional<SERVICE_STATUS> status = Status(service);
    // Stopped ends the wait whatever state was asked for, so a start that fails is seen at once
    // instead of after 30 s. The caller must therefore check which state it got; at the deadline
    // that may be any.
    if (!status || status->dwCurrentState == state || status->dwCurrentState == SERVICE_STOPPED ||
        std::chrono::steady_clock::now() > deadline) {
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The relay's lines end in CR LF on Windows; without the CRs, they compare with text written
  // with \n alone.
  std::erase(text, '\r');
  return text;
}

// A service installed from a config file of the test's, removed when the object goes.
class InstalledService {
 public:
  // A failed install doesn't throw: its exit code and messages are kept, and each test asserts
  // Installed() first.
  explicit InstalledService(const std::string& config)
      : m_name(FreshName()), m_service(ServiceName(m_name)) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program reads it.
    std::ofstream(ConfigPath(), std::ios::binary) << config;
    m_installed = RunProgram(
        {RelayProgram(), "--install-service", m_name, "--config", ConfigPath()}, &m_installLog);
  }
  // Runs even when the install failed or the test has removed the service itself; the exit code is
  // dropped, as the command then merely finds no service. The members go after this body, so the
  // config file is still there.
  ~InstalledService() { RunProgram({RelayProgram(), "--uninstall-service", m_name}); }
  // A copy would uninstall the same service a second time, under the object still using it.
  InstalledService(const InstalledService&) = delete;
  InstalledService& operator=(const InstalledService&) = delete;

  const std::string& Name() const { return m_name; }
  const std::string& Service() const { return m_service; }
  std::string Key() const { return kServicesKey + m_service; }
  std::string ConfigPath() const { return (m_folder.Path() / "relay.conf").string(); }
  std::string LogPath() const { return (m_folder.Path() / "relay.log").string(); }
  int Installed() const { return m_installed; }
  const std::string& InstallLog() const { return m_installLog; }

 private:
  // The order of the members matters: m_service is made from m_name, and the constructor's body
  // writes into m_folder.
  TempDir m_folder{"qv-service-"};
  std::string m_name;
  std::string m_service;
  int m_installed = -1;
  std::string m_installLog;
};

TEST(RelayService, InstallRegistersTheServiceAndUninstallRemovesIt) {
  InstalledService service("port=2000\ncom=3\nno-converter=true\n");
  ASSERT_EQ(service.Installed(), 0) << service.InstallLog();
  EXPECT_NE(service.InstallLog().find("net start " + service.Service()), std::string::npos)
      << service.InstallLog();
  const std::string key = service.Key();
  // Both paths are in quotes, so that blanks in them don't split the command line: "PROGRAM"
  // --service qvtest1234-1 --config "FILE".
  EXPECT_EQ(RegistryText(key, "ImagePath"), "\"" + RelayProgram() + "\" --service " +
                                                service.Name() + " --config \"" +
                                                service.ConfigPath() + "\"");
  EXPECT_EQ(RegistryText(key, "DisplayName"), "Quorvellin relay " + service.Name());
  EXPECT_EQ(RegistryText(key, "Description"),
            "Relays UDP datagrams to a serial line, with the options of " + service.ConfigPath());
  EXPECT_EQ(RegistryNumber(key, "Start"), SERVICE_AUTO_START);
  EXPECT_EQ(RegistryNumber(key, "Type"), SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(RegistryText(key, "ObjectName"), R"(NT AUTHORITY\LocalService)");
  // Reset after a day; three restarts, 5 s after the failure each (SC_ACTION_RESTART 1); the
  // actions' offset after the five words of the structure.
  const std::vector<DWORD> actions = {86400, 0, 0, 3, 20, 1, 5000, 1, 5000, 1, 5000};
  // The two zeros are the reboot message and the command, neither set. The offset 20 is five words
  // of 4 bytes, and three pairs of type and delay follow: 5 + 6 = 11 words.
  EXPECT_EQ(RegistryWords(key, "FailureActions"), actions);
  // With 1, the recovery actions also run when the service reports itself stopped with an error;
  // otherwise they run only when its process dies without reporting that.
  EXPECT_EQ(RegistryNumber(key, "FailureActionsOnNonCrashFailures"), 1u);
  EXPECT_EQ(RegistryText(kLogSourceKey, "EventMessageFile"), RelayProgram());
  // The three bits 1, 2 and 4: 7.
  EXPECT_EQ(RegistryNumber(kLogSourceKey, "TypesSupported"),
            DWORD{EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE});

  std::string log;
  // A second install under the same name is refused and leaves the first in place: the uninstall
  // below still finds it.
  EXPECT_EQ(RunProgram({RelayProgram(), "--install-service", service.Name(), "--config",
                        service.ConfigPath()},
                       &log),
            73)
      << log;
  EXPECT_NE(log.find("the service is there already"), std::string::npos) << log;

  EXPECT_EQ(RunProgram({RelayProgram(), "--uninstall-service", service.Name()}, &log), 0) << log;
  EXPECT_FALSE(KeyExists(key));
  EXPECT_FALSE(Status(service.Service()));
  EXPECT_EQ(RunProgram({RelayProgram(), "--uninstall-service", service.Name()}, &log), 69) << log;
  EXPECT_NE(log.find("there is no such service"), std::string::npos) << log;
}

// The line's settings as the system has them, read through the COM port the relay writes to.
std::optional<DCB> LineSettings() {
  // Share mode 0, as serial ports require: the port can't be shared with a running relay, so the
  // test reads it before the start and after the stop.
  const HANDLE port = ::CreateFileA(R"(\\.\COM3)", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return std::nullopt;
  DCB settings{};
  settings.DCBlength = sizeof settings;
  const bool read = ::GetCommState(port, &settings) != FALSE;
  ::CloseHandle(port);
  if (!read) return std::nullopt;
  return settings;
}

TEST(RelayService, RelaysUntilNetStopsItInOrder) {
  Pty pty;
  const std::uint16_t port = FreeUdpPort();
  // The config names no line settings, so the relay should leave the line as it was: these are
  // compared with the settings after the stop.
  const std::optional<DCB> before = LineSettings();
  ASSERT_TRUE(before);
  InstalledService service("port=" + std::to_string(port) + "\ncom=3\nno-converter=true\n");
  ASSERT_EQ(service.Installed(), 0) << service.InstallLog();
  {
    // Appended after the install, since the log's path is in the service object's own folder. That
    // is soon enough: the registered command names the config file, which is read again at the
    // start. The block closes the file before that.
    std::ofstream config(service.ConfigPath(), std::ios::app | std::ios::binary);
    config << "log=" << service.LogPath() << "\n";
  }
  ASSERT_EQ(RunProgram({"net", "start", service.Service()}), 0);
  const std::optional<SERVICE_STATUS> running = WaitForState(service.Service(), SERVICE_RUNNING);
  ASSERT_TRUE(running);
  ASSERT_EQ(running->dwCurrentState, DWORD{SERVICE_RUNNING}) << ReadFile(service.LogPath());
  // Read once, without waiting: the relay must have logged this line by the time the service
  // counts as running.
  EXPECT_NE(ReadFile(service.LogPath()).find("relaying UDP port " + std::to_string(port)),
            std::string::npos)
      << ReadFile(service.LogPath());

  // Bytes that a text mode or a terminal would change or act on: null, CR, LF, escape, and two
  // above 0x7f.
  const Bytes first = {0x00, 0xff, 0x0d, 0x0a, 0x1b, 0x80};
  const Bytes second = ToBytes("the sign's second line");
  UdpSender sender;
  sender.Send(port, first);
  EXPECT_EQ(pty.Read(first.size()), first);
  sender.Send(port, second);
  EXPECT_EQ(pty.Read(second.size()), second);

  ASSERT_EQ(RunProgram({"net", "stop", service.Service()}), 0);
  const std::optional<SERVICE_STATUS> stopped = WaitForState(service.Service(), SERVICE_STOPPED);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->dwCurrentState, DWORD{SERVICE_STOPPED});
  // No error, so a stop that was asked for doesn't set off the recovery actions.
  EXPECT_EQ(stopped->dwWin32ExitCode, DWORD{NO_ERROR});
  const std::string log = ReadFile(service.LogPath());
  EXPECT_NE(log.find("stopping on the service's stop control"), std::string::npos) << log;
  // Two datagrams received and two written, none unsent or dropped.
  EXPECT_EQ(LastCounters(log), (std::vector<std::uint64_t>{2, 2, 0, 0})) << log;
  // Nothing went out beyond the two datagrams: no repeat, and no bytes added at the stop.
  EXPECT_EQ(pty.Drain(), Bytes{});
  const std::optional<DCB> after = LineSettings();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->BaudRate, before->BaudRate);
  EXPECT_EQ(after->ByteSize, before->ByteSize);
  EXPECT_EQ(after->Parity, before->Parity);
  EXPECT_EQ(after->StopBits, before->StopBits);
}

// ---- A start that fails: the service stops with the relay's exit code as its own, a failure to
// the recovery actions unless only an edit can mend it.

struct FailedStartCase {
  const char* name;
  std::string config;  // after port=
  DWORD serviceCode;
  DWORD windowsCode;  // ERROR_SERVICE_SPECIFIC_ERROR: restarted; 0: left stopped
  const char* logged;
};

// GoogleTest finds this by the argument's type; without it, a failing row would print as raw
// bytes.
void PrintTo(const FailedStartCase& row, std::ostream* out) { *out << row.name; }

// The first row turns the converter off, so that only the missing port can fail it; the second
// names the port the other tests use, so that only the converter can.
const FailedStartCase kFailedStarts[] = {
    {"device_missing", "com=7\nno-converter=true\n", 69, ERROR_SERVICE_SPECIFIC_ERROR,
     "Can't open COM port. (error = 2)"},
    {"converter_refused", "com=3\nconverter=Z:\\nonexistent\\converter.dll\n", 78, NO_ERROR,
     "was not loaded"},
};

class RelayServiceStart : public ::testing::TestWithParam<FailedStartCase> {};

TEST_P(RelayServiceStart, FailsWithTheRelaysExitCode) {
  const FailedStartCase& row = GetParam();
  InstalledService service("port=" + std::to_string(FreeUdpPort()) + "\n" + row.config);
  // The install succeeds in both rows: it checks the options, not whether the port or the
  // converter can be had.
  ASSERT_EQ(service.Installed(), 0) << service.InstallLog();
  {
    std::ofstream config(service.ConfigPath(), std::ios::app | std::ios::binary);
    config << "log=" << service.LogPath() << "\n";
  }
  // The exit code of net is ignored, as the start is meant to fail; what counts is the status the
  // service leaves.
  RunProgram({"net", "start", service.Service()});
  const std::optional<SERVICE_STATUS> stopped = WaitForState(service.Service(), SERVICE_STOPPED);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->dwCurrentState, DWORD{SERVICE_STOPPED});
  // A service never started is stopped as well, so the state alone proves nothing: these two codes
  // show that the relay ran and why it ended.
  EXPECT_EQ(stopped->dwServiceSpecificExitCode, row.serviceCode);
  EXPECT_EQ(stopped->dwWin32ExitCode, row.windowsCode);
  const std::string log = ReadFile(service.LogPath());
  EXPECT_NE(log.find(row.logged), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayServiceStart, ::testing::ValuesIn(kFailedStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Commands refused before anything is registered.

struct RefusedInstallCase {
  const char* name;
  const char* config;                // written to the config file; null: none written
  std::vector<std::string> options;  // after --install-service NAME (the file's path for FILE)
  int exitCode;
  const char* logged;
};

void PrintTo(const RefusedInstallCase& row, std::ostream* out) { *out << row.name; }

// Exit code 64 is for options that are wrong, 66 for a config file that can't be read. The empty
// text in no_config still writes a file, though no option names it.
const RefusedInstallCase kRefusedInstalls[] = {
    {"config_key_unknown",
     "port=2000\nbaud=9600\ncom=3\n",
     {"--config", "FILE"},
     64,
     ".conf:2: unknown option \"baud\""},
    {"config_without_line", "port=2000\n", {"--config", "FILE"}, 64, "--com or --device"},
    {"config_missing", nullptr, {"--config", "FILE"}, 66, "--config"},
    {"no_config", "", {}, 64, "give --config FILE and nothing else"},
    {"options_beside_config",
     "port=2000\ncom=3\n",
     {"--config", "FILE", "--port", "2001"},
     64,
     "give --config FILE and nothing else"},
};

class RelayServiceInstall : public ::testing::TestWithParam<RefusedInstallCase> {};

TEST_P(RelayServiceInstall, RefusesBeforeRegisteringAnything) {
  const RefusedInstallCase& row = GetParam();
  const TempDir folder("qv-service-");
  const std::string config = (folder.Path() / "relay.conf").string();
  // With null the folder exists but the file doesn't, and its path is still given to the relay.
  if (row.config != nullptr) std::ofstream(config, std::ios::binary) << row.config;
  const std::string name = FreshName();
  std::vector<std::string> command = {RelayProgram(), "--install-service", name};
  // FILE stands for the config file's path, known only now: {"--config", "FILE"} becomes --config
  // and that path.
  for (const std::string& option : row.options)
    command.push_back(option == "FILE" ? config : option);
  std::string log;
  EXPECT_EQ(RunProgram(command, &log), row.exitCode) << log;
  EXPECT_NE(log.find(row.logged), std::string::npos) << log;
  EXPECT_NE(log.find("--install-service " + name + ": "), std::string::npos) << log;
  // The refusal must come before the service is created, so there is nothing to uninstall
  // afterwards.
  EXPECT_FALSE(KeyExists(kServicesKey + ServiceName(name)));
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayServiceInstall, ::testing::ValuesIn(kRefusedInstalls),
                         [](const auto& info) { return std::string(info.param.name); });

// Started by hand instead of by the service manager: said so, and refused as a bad option.
TEST(RelayService, RunOutsideTheServiceManagerIsRefused) {
  std::string log;
  // The port and the line are valid, so the way it was started is the only reason left to refuse.
  EXPECT_EQ(RunProgram({RelayProgram(), "--service", "sign", "--port", "2000", "--com", "3"}, &log),
            64)
      << log;
  EXPECT_NE(log.find("--service sign: not started by the service control manager"),
            std::string::npos)
      << log;
}

// Event Viewer words an event through the source's message file: the relay's own table.
TEST(RelayService, EventMessagesComeFromTheProgramsTable) {
  // Mapped for its resources only: none of the relay's code runs.
  const HMODULE program = ::LoadLibraryExA(
      RelayProgram().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  for (const DWORD id : {1u, 2u, 3u}) {
    std::string who = "QuorvellinRelay-sign", line = "relaying UDP port 2000 to COM3";
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the inserts are an array of pointer-sized values, passed
    // through the va_list parameter by a cast. They point into who and line, which must outlive
    // the call.
    DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(who.c_str()),
                           reinterpret_cast<DWORD_PTR>(line.c_str())};
    char text[256] = "";
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, program, id,
                         0, text, sizeof text, reinterpret_cast<va_list*>(inserts));
    // A failed call returns length 0, so a message missing from the table compares as empty text
    // and fails here with its number.
    EXPECT_EQ(std::string(text, length), "QuorvellinRelay-sign: relaying UDP port 2000 to COM3\r\n")
        << "message " << id;
  }
  ::FreeLibrary(program);
}

}  // namespace
}  // namespace qv::test
