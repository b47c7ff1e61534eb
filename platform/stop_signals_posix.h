// Stop requests as signals (POSIX, internal), for the relay and the dialog alike: a self-pipe that
// wakes the program's wait, and the way out when the program does not come back to carry a stop
// out (a converter that never returns): a second stop signal, or kDeadlineSeconds after the
// first, gives every held line back and ends the process by the signal, as its default would.
#pragma once

#include <span>

namespace qv::stop_signals {

inline constexpr int kDeadlineSeconds = 5;

// A stop the program did not come back from: by a second signal while the first was still being
// carried out, or by the deadline after the first (then signal is first).
struct Forced {
  int signal;  // the one the process ends by
  int first;   // the one that asked for the stop
  bool deadline;
};
// Told of a forced stop after the lines were given back, just before the process ends; it runs in
// a signal handler or on a thread of its own, and so may make only async-signal-safe calls.
using LastWords = void (*)(const Forced& forced);

// Takes these signals as stop requests; lastWords may be null. Returns the descriptor that becomes
// readable when a request arrives (-1 when none could be made). Once per process.
int Install(std::span<const int> signals, LastWords lastWords);
// Wakes the program's wait, for a request of the program's own; async-signal-safe.
void Wake();
// Empties the descriptor Install returned.
void Drain();
// Whether a stop was asked since the last TakeStop; a load, for the loop's every pass.
bool StopAsked();
// The signal of the latest stop asked since the last call, 0 for none.
int TakeStop();
// The program came back from the stop it was asked for: the deadline is off, and a stop signal
// from now on asks for a stop anew.
void CameBack();
// The signal's name ("SIGTERM", "SIGRTMIN+2"); async-signal-safe.
const char* Name(int signal);

}  // namespace qv::stop_signals
