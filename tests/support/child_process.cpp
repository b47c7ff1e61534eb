/*
 * Starts programs with fork and exec, hands them their environment and streams, collects what they
 * write and reaps them. The ChildProcess constructor settles program path, arguments, environment
 * and pipes, forks, and returns once a pipe of its own has told whether exec succeeded. After
 * that, m_reaped and m_status hold the child's fate: the methods that wait or signal go through
 * them, so a pid already reaped is not waited for or signalled again. Wait and ReadLine fill the
 * same output buffer. RunChild wraps one whole run, while RunForked forks without exec and keeps
 * its own bookkeeping.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/fd.h"

extern char** environ;

namespace qv::test {
namespace {

// Both ends are close-on-exec, so a started program keeps just the copies that dup2 makes on its
// standard streams. A stray write end in the child would hold back the end of file the reader
// waits for.
struct Pipe {
  Pipe() {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    reader = Fd(ends[0]);
    writer = Fd(ends[1]);
  }
  Fd reader;
  Fd writer;
};

// The variable's "NAME=" part, so that an extra variable replaces the one of the same name.
std::string NamePart(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }

// Extra entries go last and push out base entries of the same name: PATH=/bin and LANG=C with the
// extra PATH=/x give LANG=C, PATH=/x.
std::vector<std::string> Environment(const ChildOptions& options) {
  std::vector<std::string> base;
  if (options.environment) {
    base = *options.environment;
  } else {
    for (char** entry = environ; *entry != nullptr; ++entry) base.emplace_back(*entry);
  }
  std::vector<std::string> environment;
  for (const std::string& entry : base) {
    const bool replaced =
        std::any_of(options.extraEnvironment.begin(), options.extraEnvironment.end(),
                    [&](const std::string& extra) { return NamePart(extra) == NamePart(entry); });
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), options.extraEnvironment.begin(),
                     options.extraEnvironment.end());
  return environment;
}

// The search uses this process's PATH, even when the options give the child another environment. A
// name with a slash is checked as it stands, and empty PATH entries are skipped instead of meaning
// the current directory.
std::optional<std::string> FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return ::access(program.c_str(), X_OK) == 0 ? std::optional(program) : std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const std::string candidate = directory + "/" + program;
    if (!directory.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The pointers lead into the strings themselves, so the vector must outlive them unchanged. The
// closing null is how execve finds the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  // Everything exec needs is prepared before fork: the child only calls async-signal-safe
  // functions.
  const std::optional<std::string> program = FindProgram(argv.at(0));
  if (!program) throw std::runtime_error("cannot find " + argv[0]);
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = Environment(options);
  const std::vector<char*> argumentPointers = Pointers(arguments);
  const std::vector<char*> environmentPointers = Pointers(environment);
  const std::string directory = options.workingDirectory.string();
  std::optional<Pipe> output;
  std::optional<Pipe> errors;
  if (options.pipeOutput) output.emplace();
  if (options.pipeErrors) errors.emplace();
  Fd null(options.quiet ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1);
  Fd errorsFile(
      options.errorsFile.empty()
          ? -1
          : ::open(options.errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!options.errorsFile.empty() && errorsFile.Get() < 0) {
    throw std::runtime_error("cannot create " + options.errorsFile.string());
  }
  Pipe execError;  // carries exec's errno; closed by a successful exec

  // Taken before the fork for the child to compare with: had the parent died before prctl took
  // effect, the death signal would never come, and the changed parent pid is the one sign of it.
  const pid_t parent = ::getpid();
  m_pid = ::fork();
  if (m_pid < 0) throw std::runtime_error("cannot fork for " + argv[0]);
  if (m_pid == 0) {
    // Asked to end with the test, should that die before it ends the child.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
    // The order decides who wins: /dev/null first, then the pipes over it, then the errors file
    // over the errors pipe. dup2's copies are not close-on-exec, so they survive exec.
    if (null.Get() >= 0) {
      for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null.Get(), fd);
    }
    if (output) ::dup2(output->writer.Get(), STDOUT_FILENO);
    if (errors) ::dup2(errors->writer.Get(), STDERR_FILENO);
    if (errorsFile.Get() >= 0) ::dup2(errorsFile.Get(), STDERR_FILENO);
    if (options.closeStandardStreams) {
      for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::close(fd);
    }
    if (options.closeOtherDescriptors) {
      // exec's errno pipe is closed by a successful exec itself.
      for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
        if (fd != execError.writer.Get()) ::close(fd);
      }
    }
    // A failed chdir skips exec and falls through to the same report, as execve returns only on
    // failure.
    if (directory.empty() || ::chdir(directory.c_str()) == 0) {
      ::execve(program->c_str(), argumentPointers.data(), environmentPointers.data());
    }
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(execError.writer.Get(), &error, sizeof error);
    ::_exit(127);
  }
  // While the parent held this end open, the read below would never see end of file after a
  // successful exec.
  execError.writer = Fd();
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(execError.reader.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  // Bytes here are the child's errno; none means the pipe closed without a report, as a successful
  // exec does. The child is reaped at once because a throwing constructor gets no destructor call.
  if (got > 0) {
    ::waitpid(m_pid, &m_status, 0);
    m_reaped = true;
    throw std::runtime_error("cannot start " + argv[0] + ": errno " + std::to_string(error));
  }
  if (output) m_output.fd = output->reader.Release();
  if (errors) m_errors.fd = errors->reader.Release();
}

// May block for Stop's default grace of ten seconds. The pipes close after the child has ended, so
// it is not cut off in mid-write.
ChildProcess::~ChildProcess() {
  Stop(SIGTERM);
  for (Stream* stream : {&m_output, &m_errors}) {
    if (stream->fd >= 0) ::close(stream->fd);
  }
}

bool ChildProcess::HasExited() {
  if (!m_reaped && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_reaped = true;
  return m_reaped;
}

// True means it ended within the grace, whatever the manner: a child that catches SIGTERM and
// exits with 0 counts too.
bool ChildProcess::Stop(int signal, std::chrono::milliseconds grace) {
  if (HasExited()) return false;
  ::kill(m_pid, signal);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (HasExited()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, &m_status, 0);
  m_reaped = true;
  return false;
}

void ChildProcess::Signal(int signal) {
  if (!HasExited()) ::kill(m_pid, signal);
}

int ChildProcess::Wait() {
  // Both pipes are read until the child has closed them, so that neither can fill up and stall it.
  std::array<pollfd, 2> fds = {pollfd{m_output.fd, POLLIN, 0}, pollfd{m_errors.fd, POLLIN, 0}};
  std::array<Stream*, 2> streams = {&m_output, &m_errors};
  std::array<char, 4096> buffer{};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A hang-up may come without POLLIN, so any event leads to a read, which then reports the
      // end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        streams[i]->text.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // Drops the stream from polling only, since poll ignores negative descriptors; the Stream
        // keeps its own for the destructor to close.
        fds[i].fd = -1;
      }
    }
  }
  while (!m_reaped) {
    if (::waitpid(m_pid, &m_status, 0) == m_pid || errno != EINTR) m_reaped = true;
  }
  // An exit with 3 gives 3; death by a signal gives -1, and EndSignal tells which.
  return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

int ChildProcess::EndSignal() const {
  return m_reaped && WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0;
}

// Text past the newline stays buffered: after reading "ab\ncd" it returns "ab" and keeps "cd".
// Lines returned here no longer appear in Output().
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  if (m_output.fd < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::size_t newline = m_output.text.find('\n');
    if (newline != std::string::npos) {
      std::string line = m_output.text.substr(0, newline);
      m_output.text.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{m_output.fd, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline check above decides.
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    std::array<char, 256> chunk{};
    const ssize_t got = ::read(m_output.fd, chunk.data(), chunk.size());
    if (got <= 0) return std::nullopt;
    m_output.text.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

bool ChildProcess::Maps(std::string_view text) const {
  std::ifstream maps("/proc/" + std::to_string(m_pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// A failed start gives the default result, with exit code -1. With ErrorsTo set, the errors go to
// the file and come back empty here.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  try {
    ChildProcess child(argv, ChildOptions(options).PipeOutput().PipeErrors());
    ChildResult result;
    result.exitCode = child.Wait();
    result.output = child.Output();
    result.errors = child.Errors();
    return result;
  } catch (const std::runtime_error&) {
    return {};
  }
}

bool CanRun(const std::string& program) { return FindProgram(program).has_value(); }

// One deadline covers both phases: with 20 seconds, a copy that closes its output after 3 has 17
// left to end.
ForkedResult RunForked(const std::function<int(int output)>& body,
                       std::chrono::milliseconds timeout) {
  Pipe output;
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  if (child == 0) {
    output.reader = Fd();
    ::_exit(body(output.writer.Get()));
  }
  output.writer = Fd();
  ForkedResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto left = [deadline] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
  };
  // Its output until it closes it (by ending), then its end; either may outlast the deadline.
  for (char buffer[512]; left().count() > 0;) {
    pollfd ready{output.reader.Get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left().count())) <= 0) continue;
    const ssize_t got = ::read(output.reader.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  while (::waitpid(child, &result.status, WNOHANG) == 0) {
    if (left().count() <= 0) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      ::waitpid(child, &result.status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return result;
}

}  // namespace qv::test
