// Termination requests (POSIX signals), through a self-pipe that wakes the toolkit.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/fatal_signals_posix.h"
#include "platform/ui/posix/termination.h"

namespace qv::ui::termination {
namespace {

volatile std::sig_atomic_t g_requested = 0;
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  const int savedErrno = errno;
  g_requested = 1;
  // Only async-signal-safe calls here; a full pipe already holds a wake-up.
  if (g_pipe[1] >= 0) {
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], "t", 1);
  }
  errno = savedErrno;
}

}  // namespace

int Install() {
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // Every signal that would only end the program asks it to close instead, so a running loop
  // ends and gives its line back; those that would dump core are left to the COM device's
  // handler, which gives the line back and lets the signal go on.
  for (const int signal : fatal_signals::kTerminating) ::sigaction(signal, &action, nullptr);
  return g_pipe[0];
}

void Acknowledge() {
  char drained[64];
  while (g_pipe[0] >= 0 && ::read(g_pipe[0], drained, sizeof drained) > 0) {
  }
}

bool TakeRequest() {
  if (g_requested == 0) return false;
  g_requested = 0;
  return true;
}

}  // namespace qv::ui::termination
