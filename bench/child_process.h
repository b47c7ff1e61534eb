// A relay under test as a child process: spawned with a few extra environment variables, its CPU
// time read from /proc, stopped with SIGTERM and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::bench {

class ChildProcess {
 public:
  // argv[0] is looked up in PATH unless it holds a slash. Throws when it cannot be started.
  ChildProcess(const std::vector<std::string>& argv,
               const std::vector<std::string>& extraEnvironment);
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

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_status = 0;
};

// Whether a program of this name can be started: a path that is executable, or found in PATH.
bool CanRun(const std::string& program);

}  // namespace qv::bench
