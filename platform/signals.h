// Requests from outside to a program without a window: stop (POSIX SIGTERM, SIGINT and every
// other signal whose default would only end the process; Windows Ctrl+C, Ctrl+Break, the console
// closing), report its counters (POSIX SIGUSR1), read its configuration again (POSIX SIGHUP) and
// turn its trace on or off (POSIX SIGUSR2). A stop the loop does not come back
// from (a converter that never returns) is forced: a second stop request, or kStopDeadlineSeconds
// after the first, gives every held line back and ends the program at once, by that request.
#pragma once

#include <cstdint>

namespace qv::signals {

enum class Request { None, Stop, Report, Reload, Trace };

inline constexpr int kStopDeadlineSeconds = 5;

// A forced stop, by the names the log gives the requests ("SIGTERM", "Ctrl+C").
struct ForcedStop {
  const char* request;  // the one the program ends by
  const char* first;    // the one that asked for the stop
  bool deadline;        // the deadline passed; otherwise request came while first was carried out
};
// Told of a forced stop after the lines were given back, just before the program ends. It runs in
// a signal handler or on a thread of its own while the program's own thread may be anywhere, and
// so may make only async-signal-safe calls.
using ForcedStopNote = void (*)(const ForcedStop& stop);

// Starts taking the requests; once per process; note may be null. Returns what a wait watches for
// them (a descriptor on POSIX, an event HANDLE on Windows), or -1 when none could be made.
std::intptr_t Install(ForcedStopNote note);
// The next request that arrived, oldest first, and clears what Install's handle signalled;
// None when there is none. A request of a kind already waiting is not counted twice; a stop comes
// before the others.
Request Take();
// The name of the last stop request's signal, for the log ("SIGTERM", "Ctrl+C").
const char* StopName();
// The loop has come back: a stop asked for is no longer forced, and a request from now on asks
// for a stop anew.
void LoopEnded();

}  // namespace qv::signals
