// The held lines' registry (POSIX), for the ways out that skip the devices' own Close: a signal
// that ends the program, exit() called from anywhere (a converter may).
#include "platform/held_lines.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "platform/fatal_signals_posix.h"

namespace qv::held_lines {
namespace {

// The lines, with the settings each had when it was opened. A slot is in use while its descriptor
// is not -1; the settings are written before the descriptor, so a handler that finds the
// descriptor also finds its settings.
constexpr std::size_t kMostHeldLines = 64;
struct HeldLine {
  volatile sig_atomic_t fd = -1;
  termios settings{};
};
std::array<HeldLine, kMostHeldLines> g_heldLines;
std::mutex g_heldLinesMutex;  // taken by the program's own threads, never by a handler

void RestoreLinesAndDie(int signal) {
  const int savedErrno = errno;
  Restore();
  errno = savedErrno;
  // SA_RESETHAND put the default action back, so the process ends by the signal it got, with a
  // core dump where that signal makes one.
  ::raise(signal);
}

// A converter runs inside the program and can crash it or call exit(); a signal can end it. The
// line must not stay without its own settings, nor locked. Handlers set by others (the dialog's
// orderly close, a sanitizer's) and ignored signals are left as they are.
void RestoreLinesOnEveryWayOut() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto restoreOn = [](int signal) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
      struct sigaction action {};
      action.sa_handler = RestoreLinesAndDie;
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      sigemptyset(&action.sa_mask);
      ::sigaction(signal, &action, nullptr);
    };
    for (const int signal : fatal_signals::kCoreDumping) restoreOn(signal);
    for (const int signal : fatal_signals::kTerminating) restoreOn(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) restoreOn(signal);
    std::atexit(Restore);
    std::at_quick_exit(Restore);
  });
}

}  // namespace

void Hold(int fd, const termios& settings) {
  RestoreLinesOnEveryWayOut();
  const std::lock_guard lock(g_heldLinesMutex);
  for (HeldLine& line : g_heldLines) {
    if (line.fd >= 0) continue;
    line.settings = settings;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    line.fd = fd;
    return;
  }
}

void Release(int fd) {
  const std::lock_guard lock(g_heldLinesMutex);
  for (HeldLine& line : g_heldLines) {
    if (line.fd == fd) line.fd = -1;
  }
}

void Restore() {
  for (const HeldLine& line : g_heldLines) {
    const int fd = line.fd;
    if (fd < 0) continue;
    ::tcsetattr(fd, TCSANOW, &line.settings);
    // On a pseudo-terminal the exclusive flag would outlive the process.
    ::ioctl(fd, TIOCNXCL);
  }
}

}  // namespace qv::held_lines
