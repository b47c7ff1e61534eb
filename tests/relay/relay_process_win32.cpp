// The relay as a child process (Windows): its own process group, so that a Ctrl+Break reaches it
// alone, and its standard error into a file.
#include <windows.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/relay/relay_process.h"
#include "tests/relay/relay_test_support.h"

namespace qv::test {
namespace {

// One argument for the command line, quoted as the C runtime splits it.
std::string Quoted(const std::string& argument) {
  // An empty argument needs its quotes too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  for (const char c : argument) {
    // A quote inside the argument gets a backslash so that it doesn't end the argument: say "hi"
    // becomes "say \"hi\"".
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// The process handle in info stays open until the destructor, because Wait needs it for waiting,
// for killing and for the exit code. An empty exitCode means that no end has been recorded yet.
struct RelayProcess::Process {
  PROCESS_INFORMATION info{};
  std::optional<int> exitCode;
};

RelayProcess::RelayProcess(const std::vector<std::string>& arguments)
    : m_process(std::make_unique<Process>()) {
  char folder[MAX_PATH];
  char file[MAX_PATH];
  // With 0 as its number, GetTempFileNameA picks an unused name and creates the file, which
  // CREATE_ALWAYS below then empties and opens.
  if (::GetTempPathA(sizeof folder, folder) == 0 ||
      ::GetTempFileNameA(folder, "qvr", 0, file) == 0) {
    throw std::runtime_error("no temporary file");
  }
  m_logPath = file;
  // TRUE makes the log handle inheritable. Together with the TRUE passed to CreateProcessA, it
  // lets the relay write through the handle.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Sharing for reading lets Log open the file while the relay is still writing to it.
  const HANDLE log = ::CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Windows takes the command as a single string, so each part is quoted before they are joined
  // with spaces.
  std::string command = Quoted(HostPath(QV_RELAY_COMMAND));
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // Without this flag the three handles below would be ignored.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  // Standard output goes into the log as well, beside standard error.
  startup.hStdOutput = log;
  startup.hStdError = log;
  // A process group of its own, so that the Ctrl+Break that stops it reaches it alone.
  if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &m_process->info)) {
    ::CloseHandle(log);
    throw std::runtime_error("the relay does not start");
  }
  ::CloseHandle(log);
  ::CloseHandle(m_process->info.hThread);
}

RelayProcess::~RelayProcess() {
  // Polls first. A relay still running gets Ctrl+Break and one second, after which Wait ends it.
  // The handle is closed last because Wait uses it.
  if (!Wait(std::chrono::milliseconds(0))) {
    Stop();
    Wait(std::chrono::seconds(1));
  }
  ::CloseHandle(m_process->info.hProcess);
  ::DeleteFileA(m_logPath.c_str());
}

std::string RelayProcess::Log() const {
  // Binary mode keeps the bytes as written, and the loop below drops each '\r', so "a\r\n" reads
  // as "a\n" and a search for text across lines works as on POSIX.
  std::ifstream file(m_logPath, std::ios::binary);
  std::string log{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::string lines;
  for (const char c : log) {
    if (c != '\r') lines += c;
  }
  return lines;
}

bool RelayProcess::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Log().find(text) == std::string::npos) {
    // A relay that ended logs nothing more.
    if (std::chrono::steady_clock::now() > deadline || Wait(std::chrono::milliseconds(0))) {
      // One last look, for text that was written after the loop's check but before the relay
      // ended.
      return Log().find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void RelayProcess::Stop() {
  // The relay was started as the head of its own group, so its process id also names the group
  // that gets the event.
  if (!m_process->exitCode)
    ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, m_process->info.dwProcessId);
}

std::optional<int> RelayProcess::Wait(std::chrono::milliseconds timeout) {
  if (m_process->exitCode) return m_process->exitCode;
  // A timeout of 0 returns at once and only tells whether the process has ended.
  if (::WaitForSingleObject(m_process->info.hProcess, static_cast<DWORD>(timeout.count())) !=
      WAIT_OBJECT_0) {
    // Only a positive timeout ends the process. TerminateProcess doesn't wait for the end, hence
    // the second wait. This call returns nothing, while later ones return the stored 137, the same
    // number as after a kill on POSIX.
    if (timeout.count() > 0) {
      ::TerminateProcess(m_process->info.hProcess, 137);
      ::WaitForSingleObject(m_process->info.hProcess, INFINITE);
      m_process->exitCode = 137;
    }
    return std::nullopt;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(m_process->info.hProcess, &code);
  // Codes above the range of int turn negative: an access violation, 0xC0000005, becomes
  // -1073741819, which is still not 0.
  m_process->exitCode = static_cast<int>(code);
  return m_process->exitCode;
}

std::optional<int> RunRelay(const std::vector<std::string>& arguments, std::string* log) {
  RelayProcess relay(arguments);
  const std::optional<int> code = relay.Wait();
  // Read before relay goes out of scope, since its destructor deletes the log file. The log is
  // handed over even when the wait timed out.
  if (log != nullptr) *log = relay.Log();
  return code;
}

}  // namespace qv::test
