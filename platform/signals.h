// Requests from outside to a program without a window: stop (POSIX SIGTERM, SIGINT, SIGHUP;
// Windows Ctrl+C, Ctrl+Break, the console closing) and report its counters (POSIX SIGUSR1).
#pragma once

#include <cstdint>

namespace qv::signals {

enum class Request { None, Stop, Report };

// Starts taking the requests; once per process. Returns what a wait watches for them (a
// descriptor on POSIX, an event HANDLE on Windows), or -1 when none could be made.
std::intptr_t Install();
// The next request that arrived, oldest first, and clears what Install's handle signalled;
// None when there is none. A request of a kind already waiting is not counted twice.
Request Take();
// The name of the last stop request's signal, for the log ("SIGTERM", "Ctrl+C").
const char* StopName();

}  // namespace qv::signals
