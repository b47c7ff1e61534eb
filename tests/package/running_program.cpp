/*
 * Starts a program as a child process for a test and follows it until it ends. The constructor
 * forks and executes; a child that cannot get that far exits with 127, which the parent sees as an
 * ended process. Running reaps the child without blocking and records it in m_ended, so that
 * Terminate, which the destructor calls too, sends no signal to a pid already given back to the
 * system.
 */
#include "tests/package/running_program.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace qv::test {
namespace {

// The pointers lead into the given strings, which must stay alive and unchanged until execve; the
// closing null is the end mark it expects.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) {
    pointers.push_back(const_cast<char*>(s.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

RunningProgram::RunningProgram(const std::filesystem::path& program,
                               const std::filesystem::path& workingDirectory,
                               const std::vector<std::string>& environment) {
  const std::vector<std::string> argvStrings = {program.string()};
  const std::vector<char*> argv = Pointers(argvStrings);
  const std::vector<char*> envp = Pointers(environment);
  // Taken before the fork: a parent that died before prctl took effect sends no death signal, and
  // the child notices by its changed parent pid.
  const pid_t parent = getpid();
  m_pid = fork();
  if (m_pid == 0) {
    // Killed with the test's process, should that die before it ends the program.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent ||
        chdir(workingDirectory.c_str()) != 0) {
      _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

RunningProgram::~RunningProgram() { Terminate(std::chrono::seconds(10)); }

bool RunningProgram::Running() {
  if (m_pid <= 0 || m_ended) {
    return false;
  }
  int status = 0;
  m_ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
  return !m_ended;
}

bool RunningProgram::Maps(std::string_view text) const {
  std::ifstream maps("/proc/" + std::to_string(m_pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool RunningProgram::Terminate(std::chrono::milliseconds timeout) {
  if (!Running()) {
    return false;
  }
  kill(m_pid, SIGTERM);
  const bool ended = WaitUntil([this] { return !Running(); }, timeout);
  if (!ended) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_ended = true;
  }
  return ended;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace qv::test
