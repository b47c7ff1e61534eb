// What the relay's tests share: the relay running, the line it writes to, the converters, the
// log's counters.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text);
// A path of the build machine as the tests' platform names it (under Wine: on drive Z:).
std::string HostPath(const std::string& path);
// A test converter built beside the tests, by name ("b_append10").
std::string ConverterPath(const std::string& name);
// The options that point the relay at the test's line: the pseudo-terminal's path on Linux, a COM
// port that the Wine runner mapped to its line on Windows.
std::vector<std::string> LineOptions(const Pty& pty);
// The counters the relay logged last: received, written, not sent, dropped (datagrams); empty
// when it logged none.
std::vector<std::uint64_t> LastCounters(const std::string& log);
// The datagrams dropped by the system that those counters give; nothing when they give none.
std::optional<std::uint64_t> LastSystemDrops(const std::string& log);

// quorvellin-relay started through its program file (through the emulator when the tests run
// under one), its log (standard error) kept in a file read while it runs. Ended at the latest
// when the object goes.
class RelayUnderTest {
 public:
  // Logged: standard error into the log file, the other streams as the test's. Closed: all three
  // closed, as some supervisors start a service (POSIX only); the log is then empty.
  enum class Streams { Logged, Closed };

  // runAs: the words of a command that starts the relay's command as another user ("setpriv
  // --reuid=..."), none to start it as the test runs.
  explicit RelayUnderTest(const std::vector<std::string>& arguments,
                          Streams streams = Streams::Logged,
                          const std::vector<std::string>& runAs = {});

  // What the relay logged so far.
  std::string Log() const;
  // Waits until the log holds text, at most timeout; true when it does. Gives up early when the
  // relay ended.
  bool WaitForLog(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Asks the relay to stop, as a service manager does (POSIX SIGTERM; Windows Ctrl+Break), and
  // waits for it to end.
  void Stop();
  // Sends the relay a signal (POSIX only).
  void Signal(int signal) { m_child.Signal(signal); }
  // Its process (under an emulator, the emulator's, which runs it).
  pid_t Pid() const { return m_child.Pid(); }
  // Waits for the relay to end, at most timeout: its exit code (-1 when a signal ended it), or
  // nothing when it still runs.
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The signal that ended it, once Wait saw it end (0 when it exited; POSIX only).
  int EndSignal() const { return m_child.EndSignal(); }

 private:
  ChildOptions StartOptions(Streams streams) const;

  TempDir m_folder;
  ChildProcess m_child;
};

// Runs the relay to its end (at most 20 s) and gives its exit code.
std::optional<int> RunRelay(const std::vector<std::string>& arguments, std::string* log = nullptr);

}  // namespace qv::test
