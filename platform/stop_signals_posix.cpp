// Stop requests as signals (POSIX): the handler, and the watchdog thread that keeps the deadline.
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/held_lines.h"
#include "platform/stop_signals_posix.h"

namespace qv::stop_signals {
namespace {

std::atomic<int> g_first{0};    // the signal of the stop being carried out, 0 for none
std::atomic<int> g_pending{0};  // the latest stop not taken yet, 0 for none
int g_pipe[2] = {-1, -1};
LastWords g_lastWords = nullptr;
sem_t g_asked;     // posted once for every first stop signal
sem_t g_cameBack;  // posted once for every stop the program came back from

// "SIGRTMIN+n", written before any handler can ask for them.
constexpr int kMostRealTime = 64;
char g_realTimeNames[kMostRealTime][16];

// Gives the lines back and ends the process by the signal, with its default action. Only
// async-signal-safe calls: it runs in a handler, or on the watchdog with every signal blocked.
[[noreturn]] void EndBy(const Forced& forced) {
  held_lines::Restore();
  if (g_lastWords != nullptr) g_lastWords(forced);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(forced.signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, forced.signal);
  ::raise(forced.signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + forced.signal);
}

void OnStop(int signal) {
  const int savedErrno = errno;
  int first = 0;
  if (!g_first.compare_exchange_strong(first, signal)) EndBy({signal, first, false});
  g_pending = signal;
  ::sem_post(&g_asked);
  Wake();
  errno = savedErrno;
}

// Waits for each first stop signal, then for the program to come back from it, at most until the
// deadline.
void Watch() {
  for (;;) {
    while (::sem_wait(&g_asked) != 0) {
    }
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kDeadlineSeconds;
    int waited = 0;
    while ((waited = ::sem_clockwait(&g_cameBack, CLOCK_MONOTONIC, &deadline)) != 0 &&
           errno == EINTR) {
    }
    if (waited == 0) continue;
    if (const int first = g_first; first != 0) EndBy({first, first, true});
    // It came back just as the time ran out; its post belongs to this stop.
    while (::sem_wait(&g_cameBack) != 0) {
    }
  }
}

// The watchdog runs with every signal blocked, so that the handlers run on the program's own
// threads only. Without it a second signal still ends a stop that does not come back.
void StartWatchdog() {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    std::thread(Watch).detach();
  } catch (const std::system_error&) {
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

int Install(std::span<const int> signals, LastWords lastWords) {
  static bool installed = false;
  if (std::exchange(installed, true)) return g_pipe[0];
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  g_lastWords = lastWords;
  for (int offset = 0; offset <= SIGRTMAX - SIGRTMIN && offset < kMostRealTime; ++offset) {
    std::snprintf(g_realTimeNames[offset], sizeof g_realTimeNames[offset],
                  offset == 0 ? "SIGRTMIN" : "SIGRTMIN+%d", offset);
  }
  ::sem_init(&g_asked, 0, 0);
  ::sem_init(&g_cameBack, 0, 0);
  StartWatchdog();
  struct sigaction action {};
  action.sa_handler = OnStop;
  action.sa_flags = SA_RESTART;
  // One stop at a time: signals that come together are taken in turn, lowest number first,
  // rather than the later one running first on top of the one it interrupted.
  sigemptyset(&action.sa_mask);
  for (const int signal : signals) sigaddset(&action.sa_mask, signal);
  for (const int signal : signals) ::sigaction(signal, &action, nullptr);
  return g_pipe[0];
}

void Wake() {
  // A full pipe already holds a wake-up.
  if (g_pipe[1] >= 0) {
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], "s", 1);
  }
}

void Drain() {
  char drained[64];
  while (g_pipe[0] >= 0 && ::read(g_pipe[0], drained, sizeof drained) > 0) {
  }
}

bool StopAsked() { return g_pending.load(std::memory_order_relaxed) != 0; }

int TakeStop() { return g_pending.exchange(0); }

void CameBack() {
  if (g_first.exchange(0) != 0) ::sem_post(&g_cameBack);
}

const char* Name(int signal) {
  switch (signal) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGPROF: return "SIGPROF";
#ifdef __linux__
    case SIGIO: return "SIGIO";
    case SIGPWR: return "SIGPWR";
    case SIGSTKFLT: return "SIGSTKFLT";
#endif
    default: break;
  }
  const int offset = signal - SIGRTMIN;
  if (offset >= 0 && signal <= SIGRTMAX && offset < kMostRealTime) return g_realTimeNames[offset];
  return "a signal";
}

}  // namespace qv::stop_signals
