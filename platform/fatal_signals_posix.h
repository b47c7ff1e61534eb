// The signals whose default action ends the process, by how it ends it (POSIX, internal).
#pragma once

#include <csignal>
#include <initializer_list>

namespace qv::fatal_signals {

// Ended with a core dump: faults, a converter's abort(), a CPU-time or file-size limit, Ctrl+\.
inline constexpr std::initializer_list<int> kCoreDumping = {
    SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGXCPU, SIGXFSZ, SIGSYS};

// Ended only: requests from outside and timers nobody asked for. SIGKILL cannot be caught, and
// SIGPIPE is ignored (a write to a line whose far end went away fails instead); the real-time
// signals, which end the process too, are taken apart.
inline constexpr std::initializer_list<int> kTerminating = {
    SIGHUP, SIGINT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
#ifdef __linux__
    SIGIO,  SIGPWR, SIGSTKFLT,
#endif
};

}  // namespace qv::fatal_signals
