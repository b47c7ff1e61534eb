// A relay under test as a child process: spawned with a few extra environment variables, its
// standard output read line by line when asked for, its CPU time read from /proc, stopped with
// SIGTERM and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::bench {

enum class ChildOutput { kInherited, kPiped };

class ChildProcess {
 public:
  // argv[0] is looked up in PATH unless it holds a slash. Throws when it cannot be started.
  ChildProcess(const std::vector<std::string>& argv,
               const std::vector<std::string>& extraEnvironment,
               ChildOutput output = ChildOutput::kInherited);
  ~ChildProcess();  // stops it, if still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return m_pid; }
  // Whether it has ended by itself (reaping it then).
  bool HasExited();
  // The signal (SIGTERM for a relay), up to grace for it to end, then SIGKILL; reaps it. The wait
  // status, or -1 when it had to be killed.
  int Stop(int stopSignal, std::chrono::milliseconds grace = std::chrono::seconds(2));
  // CPU time of all its threads so far, in nanoseconds.
  std::int64_t CpuNs() const;
  // The next line it writes to a piped standard output, without the newline; nothing when it
  // closes its output or writes no whole line within timeout.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_status = 0;
  int m_output = -1;  // our end of the piped standard output
  std::string m_outputPending;
};

// CPU time of all the threads of process pid so far, in nanoseconds; 0 once it has gone.
std::int64_t ProcessCpuNs(pid_t pid);

// Whether a program of this name can be started: a path that is executable, or found in PATH.
bool CanRun(const std::string& program);

}  // namespace qv::bench
