// quorvellin-relay started from a test, with its log (standard error) collected into a file; under
// an emulator it is started through that emulator. Ended at the latest when the object goes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

class RelayProcess {
 public:
  explicit RelayProcess(const std::vector<std::string>& arguments);
  ~RelayProcess();
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  // What the relay logged so far.
  std::string Log() const;
  // Waits until the log holds text, at most timeout; true when it does.
  // Gives up early when the relay ended.
  bool WaitForLog(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Asks the relay to stop, as a service manager does (POSIX SIGTERM; Windows Ctrl+Break).
  void Stop();
  // Sends the relay a POSIX signal (POSIX builds only).
  void Signal(int signal);
  // Waits for the relay to end, at most timeout: its exit code, or nothing when it still ran
  // (it is then killed).
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  struct Process;  // the platform's handle on the child
  std::string m_logPath;
  std::unique_ptr<Process> m_process;
};

// Runs the relay to its end (at most 20 s) and gives its exit code.
std::optional<int> RunRelay(const std::vector<std::string>& arguments, std::string* log = nullptr);

}  // namespace qv::test
