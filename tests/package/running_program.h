// A program started in the background from a test, with exactly the environment and the working
// directory given; ended (SIGTERM, then SIGKILL) at the latest when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& program,
                 const std::filesystem::path& workingDirectory,
                 const std::vector<std::string>& environment);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool Started() const { return m_pid > 0; }
  // True while the process has not ended.
  bool Running();
  // True when a file whose path contains text is mapped into the process.
  bool Maps(std::string_view text) const;
  // Asks the process to end (SIGTERM) and waits up to timeout, then kills it; true when it ended
  // on the request.
  bool Terminate(std::chrono::milliseconds timeout);

 private:
  pid_t m_pid = -1;
  bool m_ended = false;
};

// Polls condition every 20 ms until it holds or timeout has passed; returns its last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace qv::test
