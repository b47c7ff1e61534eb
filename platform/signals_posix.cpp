// Requests from outside (POSIX signals), through a self-pipe that wakes the relay's wait: SIGUSR1
// asks for the counters, SIGHUP for a reload, SIGUSR2 for the trace turned on or off, every other
// signal whose default would only end the process for a stop.
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <vector>

#include "platform/fatal_signals_posix.h"
#include "platform/signals.h"
#include "platform/stop_signals_posix.h"

namespace qv::signals {
namespace {

static_assert(kStopDeadlineSeconds == stop_signals::kDeadlineSeconds);

// The requests other than a stop, each set by its signal's handler until taken.
struct Asked {
  int signal;
  Request request;
};
constexpr Asked kAsked[] = {
    {SIGUSR1, Request::Report}, {SIGHUP, Request::Reload}, {SIGUSR2, Request::Trace}};
volatile std::sig_atomic_t g_asked[std::size(kAsked)] = {};
int g_stopName = 0;
ForcedStopNote g_note = nullptr;

void OnAsked(int signal) {
  for (std::size_t i = 0; i < std::size(kAsked); ++i) {
    if (kAsked[i].signal == signal) g_asked[i] = 1;
  }
  stop_signals::Wake();
}

bool AnyAsked() {
  for (const volatile std::sig_atomic_t& asked : g_asked) {
    if (asked != 0) return true;
  }
  return false;
}

void Tell(const stop_signals::Forced& forced) {
  g_note({stop_signals::Name(forced.signal), stop_signals::Name(forced.first), forced.deadline});
}

}  // namespace

std::intptr_t Install(ForcedStopNote note) {
  g_note = note;
  std::vector<int> stops;
  for (const int signal : fatal_signals::kTerminating) {
    if (std::none_of(std::begin(kAsked), std::end(kAsked),
                     [signal](const Asked& asked) { return asked.signal == signal; })) {
      stops.push_back(signal);
    }
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) stops.push_back(signal);
  const int wake = stop_signals::Install(stops, note != nullptr ? Tell : nullptr);
  struct sigaction action {};
  action.sa_handler = OnAsked;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const Asked& asked : kAsked) sigaddset(&action.sa_mask, asked.signal);
  for (const Asked& asked : kAsked) ::sigaction(asked.signal, &action, nullptr);
  return wake;
}

Request Take() {
  // The handlers run to their end on the only thread that takes signals before this one goes on:
  // with no request recorded, the pipe holds nothing either.
  if (!stop_signals::StopAsked() && !AnyAsked()) return Request::None;
  stop_signals::Drain();
  if (const int stop = stop_signals::TakeStop(); stop != 0) {
    g_stopName = stop;
    return Request::Stop;
  }
  for (std::size_t i = 0; i < std::size(kAsked); ++i) {
    if (g_asked[i] != 0) {
      g_asked[i] = 0;
      return kAsked[i].request;
    }
  }
  return Request::None;
}

const char* StopName() { return stop_signals::Name(g_stopName); }

void LoopEnded() { stop_signals::CameBack(); }

}  // namespace qv::signals
