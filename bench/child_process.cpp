/*
 * Starts a program with posix_spawnp and then follows it by pid: polls for its end, signals it,
 * reaps it and reads its CPU time from /proc. HasExited and Stop share m_reaped and m_status, so
 * once the child has been collected its pid is neither waited for nor signalled again. ReadLine
 * takes lines from the pipe the constructor may have set up and keeps what follows a newline for
 * the next call.
 */
#include "bench/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qv::bench {
namespace {

// The variable's "NAME=" part, so that an extra variable replaces the inherited one.
std::string NamePart(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }

// The null-terminated array that argv and envp must be. It points into the strings themselves, so
// they must stay alive and unchanged until the spawn has returned.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The spawn's file actions: the write end of a pipe as its standard output, when there is one.
class StdoutActions {
 public:
  explicit StdoutActions(int writer) {
    ::posix_spawn_file_actions_init(&m_actions);
    if (writer >= 0) ::posix_spawn_file_actions_adddup2(&m_actions, writer, STDOUT_FILENO);
  }
  ~StdoutActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
  StdoutActions(const StdoutActions&) = delete;
  StdoutActions& operator=(const StdoutActions&) = delete;

  const posix_spawn_file_actions_t* Get() const { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
};

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnvironment, ChildOutput output) {
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string inherited = *entry;
    // Both names keep their '=', so an extra "PATH=/opt" drops an inherited "PATH=/bin" but leaves
    // "PATHS=x" alone.
    const bool replaced = std::any_of(
        extraEnvironment.begin(), extraEnvironment.end(),
        [&](const std::string& extra) { return NamePart(extra) == NamePart(inherited); });
    if (!replaced) environment.push_back(inherited);
  }
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> argumentPointers = Pointers(arguments);
  std::vector<char*> environmentPointers = Pointers(environment);
  int pipeEnds[2] = {-1, -1};
  if (output == ChildOutput::kPiped && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make a pipe for " + argv.front());
  const int spawned = ::posix_spawnp(&m_pid, argumentPointers[0], StdoutActions(pipeEnds[1]).Get(),
                                     nullptr, argumentPointers.data(), environmentPointers.data());
  // While our copy of the write end is open, ReadLine cannot see the end of the output, even after
  // the child has closed its own.
  if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
  if (spawned != 0) {
    // The destructor does not run when the constructor throws, so the read end is closed here.
    if (pipeEnds[0] >= 0) ::close(pipeEnds[0]);
    throw std::runtime_error("cannot start " + argv.front());
  }
  m_output = pipeEnds[0];
}

ChildProcess::~ChildProcess() {
  Stop(SIGTERM);
  if (m_output >= 0) ::close(m_output);
}

bool ChildProcess::HasExited() {
  // WNOHANG makes waitpid return 0 while the child runs. Once it is reaped, waitpid is not called
  // again, as the kernel may give the pid to another process.
  if (!m_reaped && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_reaped = true;
  return m_reaped;
}

int ChildProcess::Stop(int stopSignal, std::chrono::milliseconds grace) {
  if (HasExited()) return m_status;
  ::kill(m_pid, stopSignal);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (HasExited()) return m_status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, &m_status, 0);
  m_reaped = true;
  return -1;
}

std::int64_t ChildProcess::CpuNs() const { return ProcessCpuNs(m_pid); }

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  if (m_output < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered bytes come first: after one read of "a\nb\nc" this call returns "a", the next
    // returns "b" without touching the pipe, and "c" waits for its newline.
    const std::size_t newline = m_outputPending.find('\n');
    if (newline != std::string::npos) {
      std::string line = m_outputPending.substr(0, newline);
      m_outputPending.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Also keeps a negative timeout from poll, which would wait without limit.
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{m_output, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    const ssize_t got = ::read(m_output, chunk, sizeof chunk);
    // At the end of the output, an unfinished last line stays in m_outputPending and is not
    // returned.
    if (got <= 0) return std::nullopt;
    m_outputPending.append(chunk, static_cast<std::size_t>(got));
  }
}

// The first field of a thread's schedstat is its time on a CPU in nanoseconds.
std::int64_t ProcessCpuNs(pid_t pid) {
  std::int64_t total = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  // With the error argument, a process that has gone gives an empty range instead of an exception,
  // so the total stays 0.
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    std::int64_t onCpu = 0;
    if (stat >> onCpu) total += onCpu;
  }
  return total;
}

bool CanRun(const std::string& program) {
  // A name with a slash is taken as a path and PATH is not searched, the same rule posix_spawnp
  // follows.
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');) {
    if (!directory.empty() && ::access((directory + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace qv::bench
