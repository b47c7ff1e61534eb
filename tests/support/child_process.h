// A program run from a test or a benchmark as a child process: started with the arguments, the
// environment and the working directory given, its output collected or read line by line, ended
// (a signal, then SIGKILL) and reaped at the latest when the object goes; asked to end (SIGTERM)
// should the test end first. On Windows it starts in a process group of its own, so that a
// Ctrl+Break reaches it alone; there only its working directory and ErrorsTo can be chosen,
// and Signal, EndSignal, ReadLine, Maps, RunChild, CanRun and RunForked are not there.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::test {

// How a child starts; by default as the test runs, its output going where the test's goes.
struct ChildOptions {
  // Exactly these "NAME=value" entries instead of the test's own environment.
  ChildOptions& Environment(std::vector<std::string> entries) {
    environment = std::move(entries);
    return *this;
  }
  // Entries on top of that, each replacing one of the same name.
  ChildOptions& ExtraEnvironment(std::vector<std::string> entries) {
    extraEnvironment = std::move(entries);
    return *this;
  }
  ChildOptions& WorkingDirectory(std::filesystem::path directory) {
    workingDirectory = std::move(directory);
    return *this;
  }
  // Standard output to us: Wait() collects it, or ReadLine() reads it.
  ChildOptions& PipeOutput(bool pipe = true) {
    pipeOutput = pipe;
    return *this;
  }
  // Standard error to us: Wait() collects it.
  ChildOptions& PipeErrors() {
    pipeErrors = true;
    return *this;
  }
  // Standard input, and the output that is not piped, to /dev/null.
  ChildOptions& Quiet() {
    quiet = true;
    return *this;
  }
  // Standard error into this file, which the test may read while the child runs.
  ChildOptions& ErrorsTo(std::filesystem::path file) {
    errorsFile = std::move(file);
    return *this;
  }
  // Only the standard streams open in the child: a descriptor the test holds without
  // close-on-exec (a pseudo-terminal's end) must not be held by the child as well. A Windows
  // child gets the handles made inheritable, as ever.
  ChildOptions& CloseOtherDescriptors() {
    closeOtherDescriptors = true;
    return *this;
  }

  // Standard input, output and error closed in the child, whatever the options above give them,
  // as a supervisor may start a program (POSIX only).
  ChildOptions& CloseStandardStreams() {
    closeStandardStreams = true;
    return *this;
  }

  std::optional<std::vector<std::string>> environment;
  std::vector<std::string> extraEnvironment;
  std::filesystem::path workingDirectory;  // the test's own when empty
  bool pipeOutput = false;
  bool pipeErrors = false;
  bool quiet = false;
  std::filesystem::path errorsFile;  // standard error as the test's when empty
  bool closeOtherDescriptors = false;
  bool closeStandardStreams = false;
};

class ChildProcess {
 public:
  // argv[0] is looked up in PATH unless it holds a slash. Throws when it cannot be started.
  explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return m_pid; }
  // Whether it has ended by itself (reaping it then).
  bool HasExited();
  // Sends the signal (on Windows a Ctrl+Break, whatever the signal) and waits up to grace for it
  // to end, then kills it; true when it ended on the signal (false when it had ended before, or
  // had to be killed).
  bool Stop(int signal, std::chrono::milliseconds grace = std::chrono::seconds(10));
  // Sends the signal unless it has ended, without waiting (POSIX only).
  void Signal(int signal);
  // Waits for it to end while collecting its piped output; its exit code, -1 when it did not exit
  // normally.
  int Wait();
  // The signal that ended it, once it has ended (0 when it exited by itself; POSIX only).
  int EndSignal() const;
  const std::string& Output() const { return m_output.text; }
  const std::string& Errors() const { return m_errors.text; }
  // The next line it writes to its piped standard output, without the newline; nothing when it
  // closes its output or writes no whole line within timeout.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // Whether a file whose path contains text is mapped into it.
  bool Maps(std::string_view text) const;

 private:
  struct Stream {
    int fd = -1;  // our end of the pipe
    std::string text;
  };

  pid_t m_pid = -1;
  void* m_handle = nullptr;  // the process's handle on Windows
  bool m_reaped = false;
  int m_status = 0;
  Stream m_output;
  Stream m_errors;
};

struct ChildResult {
  int exitCode = -1;  // -1 when it could not be started or did not exit normally
  std::string output;
  std::string errors;
};

// Runs argv to its end, collecting its standard output and standard error.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// Whether a program of this name can be started: a path that is executable, or found in PATH.
bool CanRun(const std::string& program);

struct ForkedResult {
  int status = 0;  // as waitpid gives it
  std::string output;
  bool timedOut = false;  // killed for outlasting its time
};

// Runs body in a forked copy of this process, for what must not happen to the test itself (a user
// given up, a signal's default action, a descriptor limit), and waits for it. Body's answer is
// the copy's exit code, what it writes to the descriptor it is given comes back as output; a copy
// still running after timeout is killed.
ForkedResult RunForked(const std::function<int(int output)>& body,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace qv::test
