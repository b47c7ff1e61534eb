// Windows services through the service control manager, and the Application event log.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/service.h"
#include "platform/signals_win32.h"

namespace qv::service {
namespace {

// The message table's entries (res/event_messages.rc), one per event type, each "%1: %2".
constexpr DWORD kMessageError = 3;
constexpr DWORD kMessageWarning = 2;
constexpr DWORD kMessageInformation = 1;

// Converts from the process's ANSI code page in two passes, the first only measuring. The length
// is passed explicitly, so text needs no terminator and none is counted. Empty text returns early
// because the system call rejects a length of 0.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The system cuts a path that does not fit and then returns the full buffer size, so only a
// smaller length proves the path whole. Otherwise the buffer doubles, from 260 characters to 520
// and on. A failed call gives length 0 and so an empty path.
std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

struct ServiceHandleCloser {
  void operator()(SC_HANDLE handle) const { ::CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleCloser>;

struct KeyCloser {
  void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The recovery actions as Windows keeps them in the service's key: FailureActions, the structure
// with its pointers as offsets (the actions right after it, at 20), and the flag.
DWORD WriteRecovery(const std::wstring& name, const SERVICE_FAILURE_ACTIONSW& failures) {
  // Built from DWORDs, not copied from the structure, whose pointers are 8 bytes wide in a 64-bit
  // program and would shift the fields. The two zeros stand for no reboot message and no command.
  // With three actions this makes 5 + 3 * 2 = 11 DWORDs, 44 bytes.
  std::vector<DWORD> data = {failures.dwResetPeriod, 0, 0, failures.cActions, 5 * sizeof(DWORD)};
  for (DWORD at = 0; at < failures.cActions; ++at) {
    data.push_back(static_cast<DWORD>(failures.lpsaActions[at].Type));
    data.push_back(failures.lpsaActions[at].Delay);
  }
  const std::wstring path = L"SYSTEM\\CurrentControlSet\\Services\\" + name;
  HKEY opened = nullptr;
  LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &opened);
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  const Key key(opened);
  const DWORD flag = TRUE;
  status = ::RegSetValueExW(key.get(), L"FailureActions", 0, REG_BINARY,
                            reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size() * sizeof(DWORD)));
  // The flag is written only once the actions are in; the first status that fails is the one
  // returned.
  if (status == ERROR_SUCCESS) {
    status = ::RegSetValueExW(key.get(), L"FailureActionsOnNonCrashFailures", 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&flag), sizeof flag);
  }
  return static_cast<DWORD>(status);
}

struct EventSourceCloser {
  void operator()(HANDLE source) const { ::DeregisterEventSource(source); }
};
using EventSource = std::unique_ptr<std::remove_pointer_t<HANDLE>, EventSourceCloser>;

// Keeps the system's code in either case, and singles out refused access so that the caller can
// tell the user to run with more rights.
Result Failure(DWORD error) {
  return {error == ERROR_ACCESS_DENIED ? Outcome::NeedsAdministrator : Outcome::Failed, error};
}

// What Run hands to the service's main function, which the dispatcher calls on a thread of its
// own.
struct Running {
  std::wstring name;
  // Borrowed from Run's caller: Run does not return before the dispatcher does, so the function
  // outlives its use here.
  const std::function<End()>* body = nullptr;
  // Null until ServiceMain has registered the control handler; nothing can be reported before
  // that.
  SERVICE_STATUS_HANDLE status = nullptr;
  // Atomic because Report is called from both the service's own thread and the one that delivers
  // controls.
  std::atomic<DWORD> checkPoint{0};
  int code = 0;
};
// Points at Run's local for the length of that call and is null otherwise. ServiceMain, OnControl
// and Report find their state through it, as the handler is registered without a context.
Running* g_running = nullptr;

// Needs g_running set and its status handle registered. Each pending report carries a higher
// checkpoint, which shows the manager progress: start pending sends 1, a later stop pending 2. The
// hint gives 10 seconds until the next report is due; settled states send 0 for both.
void Report(DWORD state, DWORD win32Code = NO_ERROR, DWORD specificCode = 0) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  // Stop and shutdown are accepted only while running, so the manager sends neither before
  // ReportRunning nor again once a stop is pending.
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = win32Code;
  status.dwServiceSpecificExitCode = specificCode;
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  status.dwCheckPoint = pending ? ++g_running->checkPoint : 0;
  status.dwWaitHint = pending ? 10000 : 0;
  ::SetServiceStatus(g_running->status, &status);
}

// Only starts the stop and returns, so the manager is not kept waiting; ServiceMain reports the
// service stopped when the body has ended.
DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      // Reported before the request: once asked to stop, the body may end at once, and a late stop
      // pending would then follow ServiceMain's stopped.
      Report(SERVICE_STOP_PENDING);
      signals::RequestStop(control == SERVICE_CONTROL_SHUTDOWN ? "the system shutting down"
                                                               : "the service's stop control");
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
    default: return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  g_running->status = ::RegisterServiceCtrlHandlerExW(g_running->name.c_str(), OnControl, nullptr);
  if (g_running->status == nullptr) return;
  Report(SERVICE_START_PENDING);
  const End end = (*g_running->body)();
  // Stored before the stopped report, after which the dispatcher may return and Run read the code
  // and drop the Running.
  g_running->code = end.code;
  // Only a stopped service whose Windows exit code is not 0 is a failure to the manager's
  // recovery actions (with their flag for failures without a crash set): an end that a restart
  // cannot mend keeps its code as the service's own but reports no Windows error.
  if (end.code == 0) {
    // Code 0 counts as an ordinary stop, even if failure is set.
    Report(SERVICE_STOPPED);
  } else {
    // For example, code 3 with failure set sends ERROR_SERVICE_SPECIFIC_ERROR and 3; without it,
    // NO_ERROR and 3.
    Report(SERVICE_STOPPED, end.failure ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR,
           static_cast<DWORD>(end.code));
  }
}

}  // namespace

// Blocks the calling thread in the dispatcher until the service has stopped, while the body runs
// in ServiceMain. State must be in g_running before the dispatcher starts, since ServiceMain reads
// it at once.
RunResult Run(const std::string& name, const std::function<End()>& body) {
  Running running;
  running.name = Wide(name);
  running.body = &body;
  g_running = &running;
  signals::FromServiceManager();
  // The pair of nulls marks the end of the table.
  SERVICE_TABLE_ENTRYW table[] = {{running.name.data(), ServiceMain}, {nullptr, nullptr}};
  RunResult result;
  if (::StartServiceCtrlDispatcherW(table)) {
    result.ran = true;
    result.code = running.code;
  } else {
    result.error = ::GetLastError();
  }
  // Cleared before running goes out of scope, so that a later ReportRunning does nothing.
  g_running = nullptr;
  return result;
}

void ReportRunning() {
  if (g_running != nullptr && g_running->status != nullptr) Report(SERVICE_RUNNING);
}

// Creates the service first and then configures it through the same handle. If a later step fails,
// the new service is deleted again, so that no half-configured one stays behind and a second
// attempt does not meet Exists.
Result Install(const Definition& definition) {
  const ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) return Failure(::GetLastError());
  const std::wstring name = Wide(definition.name);
  // The program's path is quoted because it may hold spaces, which would otherwise split it; the
  // arguments follow exactly as given.
  const std::wstring command = L"\"" + ProgramPath() + L"\" " + Wide(definition.arguments);
  // LocalService: the least of the built-in accounts, with no password and no rights beyond an
  // ordinary user's, who may open a COM port and bind a UDP port.
  const ServiceHandle service(
      ::CreateServiceW(manager.get(), name.c_str(), Wide(definition.displayName).c_str(),
                       SERVICE_CHANGE_CONFIG | DELETE, SERVICE_WIN32_OWN_PROCESS,
                       SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                       nullptr, L"NT AUTHORITY\\LocalService", L""));
  if (!service) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SERVICE_EXISTS) return {Outcome::Exists, error};
    return Failure(error);
  }
  std::wstring description = Wide(definition.description);
  SERVICE_DESCRIPTIONW describe{description.data()};
  std::vector<SC_ACTION> actions(3, SC_ACTION{SC_ACTION_RESTART, definition.restartDelayMs});
  SERVICE_FAILURE_ACTIONSW failures{};
  failures.dwResetPeriod = definition.resetSeconds;
  failures.cActions = static_cast<DWORD>(actions.size());
  failures.lpsaActions = actions.data();
  // The actions apply to an end with a Windows exit code other than 0, not to crashes alone.
  SERVICE_FAILURE_ACTIONS_FLAG evenWithoutCrash{TRUE};
  DWORD error = NO_ERROR;
  if (!::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &describe) ||
      !::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failures)) {
    error = ::GetLastError();
  } else if (!::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS_FLAG,
                                      &evenWithoutCrash)) {
    error = ::GetLastError();
    // A manager without recovery actions (Wine's takes them and keeps nothing): the values
    // written where Windows' keeps them, for whoever reads its configuration.
    if (error == ERROR_INVALID_LEVEL) error = WriteRecovery(name, failures);
  }
  if (error != NO_ERROR) {
    ::DeleteService(service.get());
    return Failure(error);
  }
  return {};
}

// A service that cannot be sent the stop control, such as one not running, is deleted without a
// wait. One still stopping when the time is up is deleted all the same.
Result Uninstall(const std::string& name, unsigned stopWaitMs) {
  const ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return Failure(::GetLastError());
  const ServiceHandle service(::OpenServiceW(manager.get(), Wide(name).c_str(),
                                             SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SERVICE_DOES_NOT_EXIST) return {Outcome::NotFound, error};
    return Failure(error);
  }
  SERVICE_STATUS status{};
  if (::ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    constexpr unsigned kStepMs = 100;
    // The time is checked before each sleep, so the wait rounds up to whole steps: 250 ms sleeps
    // three times, 300 ms in all, and 0 does not wait. A failed query ends the wait early.
    for (unsigned waited = 0; waited < stopWaitMs && status.dwCurrentState != SERVICE_STOPPED;
         waited += kStepMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
      if (!::QueryServiceStatus(service.get(), &status)) break;
    }
  }
  // Windows only marks the service here; it goes once it has stopped and the open handles to it
  // are closed.
  if (!::DeleteService(service.get())) return Failure(::GetLastError());
  return {};
}

// Creating a key that exists just opens it, so registering again overwrites the values, for
// instance after the program has moved.
Result RegisterLogSource(const std::string& source) {
  const std::wstring key =
      L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + Wide(source);
  HKEY made = nullptr;
  const LSTATUS created = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                            KEY_SET_VALUE, nullptr, &made, nullptr);
  if (created != ERROR_SUCCESS) return Failure(static_cast<DWORD>(created));
  const Key held(made);
  // This program is named as the message file because the message table is among its own
  // resources.
  const std::wstring program = ProgramPath();
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  LSTATUS set = ::RegSetValueExW(held.get(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                                 reinterpret_cast<const BYTE*>(program.c_str()),
                                 static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
  if (set == ERROR_SUCCESS) {
    set = ::RegSetValueExW(held.get(), L"TypesSupported", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&types), sizeof types);
  }
  if (set != ERROR_SUCCESS) return Failure(static_cast<DWORD>(set));
  return {};
}

void LogEvent(const std::string& source, EventType type, std::string_view who,
              std::string_view text) {
  // Opened on the first call and kept for the process. A failure is kept too: later events are
  // then dropped without another attempt.
  static const EventSource log(::RegisterEventSourceW(nullptr, Wide(source).c_str()));
  if (!log) return;
  const std::wstring strings[] = {Wide(who), Wide(text)};
  // Points into strings, which must stay alive until the event is reported. The order matches the
  // message's "%1: %2": who, then text.
  const wchar_t* inserts[] = {strings[0].c_str(), strings[1].c_str()};
  WORD kind = EVENTLOG_INFORMATION_TYPE;
  DWORD message = kMessageInformation;
  if (type == EventType::Error) {
    kind = EVENTLOG_ERROR_TYPE;
    message = kMessageError;
  } else if (type == EventType::Warning) {
    kind = EVENTLOG_WARNING_TYPE;
    message = kMessageWarning;
  }
  ::ReportEventW(log.get(), kind, 0, message, nullptr, 2, 0, inserts, nullptr);
}

}  // namespace qv::service
