// Requests from outside (Windows console control events), through an event that wakes the
// relay's wait.
#include <windows.h>

#include <atomic>

#include "platform/signals.h"
#include "platform/signals_win32.h"

namespace qv::signals {
namespace {

HANDLE g_event = nullptr;
std::atomic<DWORD> g_stop{0};  // the control event plus one, 0 for none
DWORD g_stopName = 0;
bool g_service = false;
std::atomic<const char*> g_requested{nullptr};  // a stop from the service control manager
const char* g_requestName = nullptr;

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
  if (g_service) return g_event == nullptr ? -1 : reinterpret_cast<std::intptr_t>(g_event);
  // Ctrl+C too, even when the program that started this one ignores it (and so passed that on).
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(OnControl, TRUE);
  return g_event == nullptr ? -1 : reinterpret_cast<std::intptr_t>(g_event);
}

Request Take() {
  if (g_event != nullptr) ::ResetEvent(g_event);
  if (const DWORD stop = g_stop.exchange(0); stop != 0) {
    g_stopName = stop;
    g_requestName = nullptr;
    return Request::Stop;
  }
  if (const char* name = g_requested.exchange(nullptr); name != nullptr) {
    g_requestName = name;
    return Request::Stop;
  }
  return Request::None;
}

const char* StopName() {
  if (g_requestName != nullptr) return g_requestName;
  switch (g_stopName) {
    case CTRL_C_EVENT + 1: return "Ctrl+C";
    case CTRL_BREAK_EVENT + 1: return "Ctrl+Break";
    default: return "the console closing";
  }
}

void LoopEnded() {}

// The event is made here, before the manager's thread can ask for a stop.
void FromServiceManager() {
  g_service = true;
  if (g_event == nullptr) g_event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

// A stop asked for before the loop runs is taken by its first look.
void RequestStop(const char* name) {
  g_requested = name;
  if (g_event != nullptr) ::SetEvent(g_event);
}

}  // namespace qv::signals
