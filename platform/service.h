// A program run by Windows' service control manager, installed and removed there, and the
// Application event log it writes to. Windows only: on POSIX a systemd unit runs the relay, and
// CMake builds none of this.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qv::service {

// How a service's run ended: its exit code, and whether the manager's recovery actions apply
// (a failure that a new start may mend) or not (a stop, or a failure that only an edit mends).
struct End {
  int code = 0;
  bool failure = false;
};

// Runs body as the service name, which the manager started: it is told "start pending" at once,
// "running" by ReportRunning, "stop pending" on a stop or shutdown control (a stop request to
// signals.h's Take, by that name), and "stopped" with body's end. Gives body's exit code, or
// ran false when the manager did not start this process (error: the system's code; it takes the
// system some seconds to find out, so run it only when asked to be a service).
struct RunResult {
  bool ran = false;
  int code = 0;
  unsigned long error = 0;
};
RunResult Run(const std::string& name, const std::function<End()>& body);
// The body has everything open: the manager is told "running" (nothing outside a service).
void ReportRunning();

enum class Outcome {
  Done,
  NeedsAdministrator,  // the manager refused for want of rights
  Exists,              // Install: a service of that name is there already
  NotFound,            // Uninstall: there is none of that name
  Failed               // anything else; error holds the system's code
};
struct Result {
  Outcome outcome = Outcome::Done;
  unsigned long error = 0;
};

struct Definition {
  std::string name;
  std::string displayName;
  std::string description;
  std::string arguments;        // after the program's own path, already quoted as needed
  unsigned restartDelayMs = 0;  // after a failure; the last delay repeats for every later one
  unsigned resetSeconds = 0;    // a run this long without failure counts the failures anew
};
// Registers this program as an automatically started service of the least privileged account
// that can open a COM port and bind a UDP port (LocalService), restarted after a failure.
Result Install(const Definition& definition);
// Stops the service (waiting up to stopWaitMs) and removes it.
Result Uninstall(const std::string& name, unsigned stopWaitMs);

// The program as the event log's source of that name, with its message table.
Result RegisterLogSource(const std::string& source);
enum class EventType { Error, Warning, Information };
// Writes one event of the source (a no-op when the log cannot be opened): "who: text".
void LogEvent(const std::string& source, EventType type, std::string_view who,
              std::string_view text);

}  // namespace qv::service
