// Requests from outside (POSIX signals), through a self-pipe that wakes the relay's wait: SIGUSR1
// asks for the counters, every other signal whose default would only end the process asks for a
// stop.
#include <csignal>
#include <vector>

#include "platform/fatal_signals_posix.h"
#include "platform/signals.h"
#include "platform/stop_signals_posix.h"

namespace qv::signals {
namespace {

static_assert(kStopDeadlineSeconds == stop_signals::kDeadlineSeconds);

volatile std::sig_atomic_t g_report = 0;
int g_stopName = 0;
ForcedStopNote g_note = nullptr;

void OnReport(int) {
  g_report = 1;
  stop_signals::Wake();
}

void Tell(const stop_signals::Forced& forced) {
  g_note({stop_signals::Name(forced.signal), stop_signals::Name(forced.first), forced.deadline});
}

}  // namespace

std::intptr_t Install(ForcedStopNote note) {
  g_note = note;
  std::vector<int> stops;
  for (const int signal : fatal_signals::kTerminating) {
    if (signal != SIGUSR1) stops.push_back(signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) stops.push_back(signal);
  const int wake = stop_signals::Install(stops, note != nullptr ? Tell : nullptr);
  struct sigaction action {};
  action.sa_handler = OnReport;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGUSR1, &action, nullptr);
  return wake;
}

Request Take() {
  // The handlers run to their end on the only thread that takes signals before this one goes on:
  // with no request recorded, the pipe holds nothing either.
  if (!stop_signals::StopAsked() && g_report == 0) return Request::None;
  stop_signals::Drain();
  if (const int stop = stop_signals::TakeStop(); stop != 0) {
    g_stopName = stop;
    return Request::Stop;
  }
  if (g_report != 0) {
    g_report = 0;
    return Request::Report;
  }
  return Request::None;
}

const char* StopName() { return stop_signals::Name(g_stopName); }

void LoopEnded() { stop_signals::CameBack(); }

}  // namespace qv::signals
