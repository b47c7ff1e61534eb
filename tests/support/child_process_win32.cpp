/*
 * Starts a test's child process, waits for it and ends it. The constructor joins the arguments
 * into one command line, sets up the standard handles and keeps the process handle and id that the
 * other methods use. Stop() and Wait() leave it to HasExited() to collect the exit code, which
 * happens once and is then served from m_status. The destructor stops a child still running before
 * it closes the handle.
 */
#include <windows.h>

#include <stdexcept>

#include "tests/support/child_process.h"

namespace qv::test {
namespace {

// One argument for the command line, quoted as the C runtime splits it.
std::string Quoted(const std::string& argument) {
  // An empty argument must still be quoted: bare, it would vanish from the command line, while ""
  // arrives as an empty string.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Closes a handle when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle) : m_handle(handle) {}
  ~Handle() {
    if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE Get() const { return m_handle; }

 private:
  HANDLE m_handle;
};

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (options.environment || !options.extraEnvironment.empty() || options.pipeOutput ||
      options.pipeErrors || options.quiet) {
    throw std::invalid_argument("only a working directory and ErrorsTo are chosen on Windows");
  }
  std::string command;
  for (const std::string& argument : argv) {
    command += (command.empty() ? "" : " ") + Quoted(argument);
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Null means no file was asked for and INVALID_HANDLE_VALUE that creating it failed, and Handle
  // closes neither. The child inherits its own handle, so this one can close when the constructor
  // returns.
  const Handle errors(options.errorsFile.empty()
                          ? nullptr
                          : ::CreateFileW(options.errorsFile.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (errors.Get() == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot create " + options.errorsFile.string());
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = errors.Get() != nullptr ? errors.Get() : ::GetStdHandle(STD_ERROR_HANDLE);
  const std::string directory = options.workingDirectory.string();
  PROCESS_INFORMATION info{};
  // Handle inheritance must be on for the child to use the standard handles above. The new process
  // group takes the child's id, which lets Stop() send Ctrl+Break to it without hitting the test
  // itself.
  if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, directory.empty() ? nullptr : directory.c_str(), &startup,
                        &info)) {
    throw std::runtime_error("cannot start " + argv.at(0));
  }
  ::CloseHandle(info.hThread);
  m_handle = info.hProcess;
  m_pid = static_cast<pid_t>(info.dwProcessId);
}

ChildProcess::~ChildProcess() {
  Stop(0);
  ::CloseHandle(m_handle);
}

bool ChildProcess::HasExited() {
  if (!m_reaped && ::WaitForSingleObject(m_handle, 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(m_handle, &code);
    m_status = static_cast<int>(code);
    m_reaped = true;
  }
  return m_reaped;
}

// A child that cannot be sent the Ctrl+Break (Wine passes no console control events between its
// processes) is ended at once.
bool ChildProcess::Stop(int, std::chrono::milliseconds grace) {
  // True is returned only for a child that ends within the grace period after Ctrl+Break; one
  // already gone or terminated gives false.
  if (HasExited()) return false;
  const bool asked =
      ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(m_pid)) != FALSE;
  if (asked &&
      ::WaitForSingleObject(m_handle, static_cast<DWORD>(grace.count())) == WAIT_OBJECT_0) {
    HasExited();
    return true;
  }
  ::TerminateProcess(m_handle, 137);
  ::WaitForSingleObject(m_handle, INFINITE);
  HasExited();
  return false;
}

int ChildProcess::Wait() {
  ::WaitForSingleObject(m_handle, INFINITE);
  HasExited();
  return m_status;
}

}  // namespace qv::test
