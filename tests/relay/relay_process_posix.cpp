// The relay as a child process (POSIX): fork and exec, its standard error into a file.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/relay/relay_process.h"

namespace qv::test {

// An empty exitCode means the child has not been reaped yet. Wait fills it once, and from then on
// the pid may belong to another process, so Signal and Wait check exitCode before they use the
// pid.
struct RelayProcess::Process {
  pid_t pid = -1;
  std::optional<int> exitCode;
};

RelayProcess::RelayProcess(const std::vector<std::string>& arguments)
    : m_process(std::make_unique<Process>()) {
  char pattern[] = "/tmp/qv-relay-log-XXXXXX";
  // mkstemp creates the file and writes its final name into the array, so the path is taken from
  // the array afterwards.
  const int log = ::mkstemp(pattern);
  if (log < 0) throw std::runtime_error("mkstemp failed");
  m_logPath = pattern;
  // The relay's command: the emulator's words first when the tests run under one.
  std::vector<std::string> command;
  // The words are separated by '|', so "a|b c" gives "a" and "b c", with the space kept.
  std::istringstream words(QV_RELAY_COMMAND);
  for (std::string word; std::getline(words, word, '|');) command.push_back(word);
  command.insert(command.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of command, which must not change from here on. The list
  // is built before the fork, and execvp needs the null at its end.
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  m_process->pid = ::fork();
  // The child leaves this branch only through exec or _exit. If exec fails, Wait reports 127, and
  // _exit skips the exit handlers and stream buffers copied from the test process.
  if (m_process->pid == 0) {
    ::dup2(log, STDERR_FILENO);
    // Only the standard streams: a line's far end the test holds must not be held by the relay.
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) ::close(fd);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(log);
}

RelayProcess::~RelayProcess() {
  // A zero timeout only polls. A relay still running gets SIGTERM and five seconds, after which
  // Wait kills it.
  if (!Wait(std::chrono::milliseconds(0))) {
    Stop();
    Wait(std::chrono::seconds(5));
  }
  ::unlink(m_logPath.c_str());
}

std::string RelayProcess::Log() const {
  // The file is opened afresh on each call, so a repeated call sees what was added since.
  std::ifstream file(m_logPath);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool RelayProcess::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Log().find(text) == std::string::npos) {
    // A relay that ended logs nothing more.
    if (std::chrono::steady_clock::now() > deadline || Wait(std::chrono::milliseconds(0))) {
      // Looks once more, because the text may have been written between the loop's check and the
      // relay's end.
      return Log().find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void RelayProcess::Stop() { Signal(SIGTERM); }

void RelayProcess::Signal(int signal) {
  if (!m_process->exitCode) ::kill(m_process->pid, signal);
}

std::optional<int> RelayProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!m_process->exitCode) {
    int status = 0;
    if (::waitpid(m_process->pid, &status, WNOHANG) == m_process->pid) {
      // Death by a signal is given as 128 plus its number, as shells do: SIGTERM (15) gives 143.
      m_process->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // Only a positive timeout kills. That call still returns nothing, but 137 (128 + 9) is
      // stored, and later calls return it.
      if (timeout.count() > 0) {
        ::kill(m_process->pid, SIGKILL);
        ::waitpid(m_process->pid, &status, 0);
        m_process->exitCode = 128 + SIGKILL;
      }
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return m_process->exitCode;
}

std::optional<int> RunRelay(const std::vector<std::string>& arguments, std::string* log) {
  RelayProcess relay(arguments);
  const std::optional<int> code = relay.Wait();
  // The log has to be read here, since the destructor deletes the file.
  if (log != nullptr) *log = relay.Log();
  return code;
}

}  // namespace qv::test
