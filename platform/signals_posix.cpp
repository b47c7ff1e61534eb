// Requests from outside (POSIX signals), through a self-pipe that wakes the relay's wait.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/signals.h"

namespace qv::signals {
namespace {

volatile std::sig_atomic_t g_stop = 0;  // the stop signal's number, 0 for none
volatile std::sig_atomic_t g_report = 0;
int g_pipe[2] = {-1, -1};
int g_stopName = 0;

void OnSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGUSR1) {
    g_report = 1;
  } else {
    g_stop = signal;
  }
  // Only async-signal-safe calls here; a full pipe already holds a wake-up.
  if (g_pipe[1] >= 0) {
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], "s", 1);
  }
  errno = savedErrno;
}

}  // namespace

std::intptr_t Install() {
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) ::sigaction(signal, &action, nullptr);
  return g_pipe[0];
}

Request Take() {
  // The handler runs to its end on the only thread before this one goes on: with no request
  // recorded, the pipe holds nothing either.
  if (g_stop == 0 && g_report == 0) return Request::None;
  char drained[64];
  while (g_pipe[0] >= 0 && ::read(g_pipe[0], drained, sizeof drained) > 0) {
  }
  if (g_stop != 0) {
    g_stopName = g_stop;
    g_stop = 0;
    return Request::Stop;
  }
  if (g_report != 0) {
    g_report = 0;
    return Request::Report;
  }
  return Request::None;
}

const char* StopName() {
  switch (g_stopName) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

}  // namespace qv::signals
