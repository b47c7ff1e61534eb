// Requests from outside (Windows console control events), through an event that wakes the
// relay's wait.
#include <windows.h>

#include <atomic>

#include "platform/signals.h"

namespace qv::signals {
namespace {

HANDLE g_event = nullptr;
std::atomic<DWORD> g_stop{0};  // the control event plus one, 0 for none
DWORD g_stopName = 0;

// Runs on a thread of the system's own: it only records the request and wakes the wait. The
// program goes on, and stops as it does on its own.
BOOL WINAPI OnControl(DWORD event) {
  g_stop = event + 1;
  ::SetEvent(g_event);
  // The console closing or the session ending would end the process when the handler returns:
  // give the relay a moment to let go of the line.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    ::Sleep(2000);
  }
  return TRUE;
}

}  // namespace

std::intptr_t Install(ForcedStopNote) {
  if (g_event == nullptr) g_event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Ctrl+C too, even when the program that started this one ignores it (and so passed that on).
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(OnControl, TRUE);
  return g_event == nullptr ? -1 : reinterpret_cast<std::intptr_t>(g_event);
}

Request Take() {
  if (g_event != nullptr) ::ResetEvent(g_event);
  if (const DWORD stop = g_stop.exchange(0); stop != 0) {
    g_stopName = stop;
    return Request::Stop;
  }
  return Request::None;
}

const char* StopName() {
  switch (g_stopName) {
    case CTRL_C_EVENT + 1: return "Ctrl+C";
    case CTRL_BREAK_EVENT + 1: return "Ctrl+Break";
    default: return "the console closing";
  }
}

void LoopEnded() {}

}  // namespace qv::signals
