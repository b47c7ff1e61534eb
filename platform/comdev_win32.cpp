// COM device (Windows).
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/com_names.h"
#include "platform/comdev.h"
#include "platform/observer.h"
#include "platform/system_text_win32.h"

namespace qv::comdev {
namespace {

// How long one wait for a device that takes no more bytes lasts before keepWaiting is asked again.
constexpr DWORD kWaitSliceMs = 5;

Observer<bool(const std::uint8_t*, std::uint32_t)> g_writeObserver;

}  // namespace

// Overlapped writes, so a line that does not drain keeps the program answering and can be
// abandoned; each write waits on this event. A device opened for reading too reads what the line
// holds without waiting, and keeps a wait for the next received byte under way (WaitCommEvent),
// whose event the relay's wait watches.
struct Device::Line {
  HANDLE device;
  HANDLE written;
  std::optional<DCB> found;  // the line's settings at open; none when the system gave none
  DWORD notFound;            // then why
  bool configured;           // Configure changed them: Close puts them back
  struct Reading {
    HANDLE arrived = nullptr;  // the byte wait's event
    HANDLE read = nullptr;     // the read's event
    OVERLAPPED wait{};
    DWORD events = 0;
    bool waiting = false;
    // A port whose driver ends the byte wait at once, unasked (Wine's for a terminal), is looked at
    // once a millisecond instead: this timer's handle is then what the relay's wait watches.
    HANDLE tick = nullptr;
    std::optional<COMMTIMEOUTS> found;  // the time-outs at open, put back at close
  };
  std::unique_ptr<Reading> reading;  // null when opened for writing only
};

namespace {

// The write errors of a port that went away: a USB adapter unplugged, a line whose far end closed
// (Wine: ERROR_NOT_READY, its answer for a terminal that hung up).
bool IsGone(DWORD error) {
  return error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_NOT_CONNECTED ||
         error == ERROR_GEN_FAILURE || error == ERROR_IO_DEVICE || error == ERROR_DEVICE_REMOVED ||
         error == ERROR_NOT_READY;
}

}  // namespace

Device::Device(const std::string& name, const std::string& mapFolder, Access access)
    : m_name(name), m_mapFolder(mapFolder), m_access(access) {
  OpenNamed();
}

void Device::OpenNamed() {
  m_failure = {};
  m_path = ResolveDevice(m_name, m_mapFolder).path;
  if (const int error = Open(m_path); error != 0) {
    m_path.clear();
    m_failure.error = error;
    m_failure.cause = error == ERROR_FILE_NOT_FOUND  ? OpenFailure::Cause::Missing
                      : error == ERROR_ACCESS_DENIED ? OpenFailure::Cause::BusyOrDenied
                                                     : OpenFailure::Cause::Other;
    m_failure.systemText = SystemText(static_cast<unsigned long>(error));
    m_failure.name = m_name;
  }
  m_lineGone = false;
}

bool Device::Reopen() {
  if (!IsOpen()) OpenNamed();
  return IsOpen();
}

// A port that went away shows only when a write fails.
bool Device::HungUp() const { return false; }
std::intptr_t Device::HangUpHandle() const { return -1; }

std::intptr_t Device::ReadHandle() const {
  if (!m_line || !m_line->reading) return -1;
  const Line::Reading& reading = *m_line->reading;
  return reinterpret_cast<std::intptr_t>(reading.tick != nullptr ? reading.tick : reading.arrived);
}

int Device::Configure(const line::Settings& settings) {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  if (!m_line->found) return static_cast<int>(m_line->notFound);
  m_line->configured = true;
  return line::Apply(reinterpret_cast<std::intptr_t>(m_line->device), settings);
}

int Device::Open(const std::string& path) {
  // Exclusively, unbuffered; the line's settings and write time-outs are left as the system has
  // them.
  const DWORD access = m_access == Access::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
  const HANDLE device = ::CreateFileA(path.c_str(), access, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, nullptr);
  if (device == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  const HANDLE written = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (written == nullptr) {
    const int error = static_cast<int>(::GetLastError());
    ::CloseHandle(device);
    return error;
  }
  DCB found{};
  found.DCBlength = sizeof found;
  const bool saved = ::GetCommState(device, &found);
  m_line = std::make_unique<Line>(Line{device, written, saved ? std::optional(found) : std::nullopt,
                                       saved ? 0 : ::GetLastError(), false, nullptr});
  if (m_access != Access::ReadWrite) return 0;
  // Reads return what the line holds at once; the wait for a received byte tells of more.
  auto reading = std::make_unique<Line::Reading>();
  reading->arrived = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  reading->read = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  COMMTIMEOUTS timeouts{};
  if (reading->arrived == nullptr || reading->read == nullptr ||
      !::GetCommTimeouts(device, &timeouts) || !::SetCommMask(device, EV_RXCHAR)) {
    const int error = static_cast<int>(::GetLastError());
    if (reading->arrived != nullptr) ::CloseHandle(reading->arrived);
    if (reading->read != nullptr) ::CloseHandle(reading->read);
    Close();
    return error;
  }
  reading->found = timeouts;
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  ::SetCommTimeouts(device, &timeouts);
  m_line->reading = std::move(reading);
  return 0;
}

Device::~Device() { Close(); }

void Device::Close() {
  if (!m_line) return;
  if (m_line->configured) ::SetCommState(m_line->device, &*m_line->found);
  if (Line::Reading* reading = m_line->reading.get()) {
    // The byte wait under way ends with the mask; it must have ended before its record goes.
    ::SetCommMask(m_line->device, 0);
    if (reading->waiting) {
      DWORD count = 0;
      ::GetOverlappedResult(m_line->device, &reading->wait, &count, TRUE);
    }
    if (reading->found) ::SetCommTimeouts(m_line->device, &*reading->found);
    ::CloseHandle(reading->arrived);
    ::CloseHandle(reading->read);
    if (reading->tick != nullptr) ::CloseHandle(reading->tick);
  }
  ::CloseHandle(m_line->device);
  ::CloseHandle(m_line->written);
  m_line.reset();
}

bool Device::Write(const std::uint8_t* data, std::uint32_t length, const KeepWaiting& keepWaiting) {
  m_writeError = 0;
  if (!g_writeObserver.Ask(true, data, length)) return false;
  if (!m_line) return false;
  const HANDLE device = m_line->device;
  std::uint32_t sent = 0;
  // One WriteFile also for no bytes, as the device sees every datagram.
  do {
    OVERLAPPED request{};
    request.hEvent = m_line->written;
    DWORD count = 0;
    if (!::WriteFile(device, data + sent, length - sent, nullptr, &request) &&
        ::GetLastError() != ERROR_IO_PENDING) {
      m_writeError = static_cast<int>(::GetLastError());
      m_lineGone = IsGone(::GetLastError());
      return false;
    }
    // A slow line is no failure, so there is no time-out.
    while (::WaitForSingleObject(request.hEvent, keepWaiting ? kWaitSliceMs : INFINITE) ==
           WAIT_TIMEOUT) {
      if (keepWaiting()) continue;
      // What the stalled line still holds would otherwise make closing it wait for the drain;
      // the request must have ended before its record goes.
      ::PurgeComm(device, PURGE_TXABORT | PURGE_TXCLEAR);
      ::CancelIo(device);
      ::GetOverlappedResult(device, &request, &count, TRUE);
      return false;
    }
    if (!::GetOverlappedResult(device, &request, &count, FALSE)) {
      m_writeError = static_cast<int>(::GetLastError());
      m_lineGone = IsGone(::GetLastError());
      return false;
    }
    sent += count;
    // A line whose time-outs end a write early takes the rest in another one.
    if (count == 0 && length != 0 && keepWaiting && !keepWaiting()) return false;
  } while (sent < length);
  return true;
}

// What the line holds, taken at once; when it holds nothing, a wait for the next byte is kept
// under way. A byte that came between the read and the wait's start would signal nothing: the
// wait's event is set by hand for it.
std::int32_t Device::Read(std::uint8_t* buffer, std::uint32_t size) {
  if (!m_line || !m_line->reading) return -1;
  Line::Reading& reading = *m_line->reading;
  const HANDLE device = m_line->device;
  DWORD count = 0;
  if (reading.waiting) {
    if (!::GetOverlappedResult(device, &reading.wait, &count, FALSE)) {
      if (::GetLastError() == ERROR_IO_INCOMPLETE) return 0;
      if (reading.tick == nullptr) reading.tick = ::CreateWaitableTimerA(nullptr, TRUE, nullptr);
    }
    reading.waiting = false;
  }
  OVERLAPPED request{};
  request.hEvent = reading.read;
  if (!::ReadFile(device, buffer, size, nullptr, &request) &&
      ::GetLastError() != ERROR_IO_PENDING) {
    m_lineGone = IsGone(::GetLastError());
    return -1;
  }
  // A read that waits all the same (Wine does, for a line with nothing to read) is ended: what it
  // took by then counts.
  if (!::GetOverlappedResult(device, &request, &count, FALSE)) {
    if (::GetLastError() != ERROR_IO_INCOMPLETE) {
      m_lineGone = IsGone(::GetLastError());
      return -1;
    }
    ::CancelIoEx(device, &request);
    ::GetOverlappedResult(device, &request, &count, TRUE);
  }
  if (count > 0) return static_cast<std::int32_t>(count);
  if (reading.tick != nullptr) {
    LARGE_INTEGER inOneMs{};
    inOneMs.QuadPart = -10000;  // relative, in 100 ns
    ::SetWaitableTimer(reading.tick, &inOneMs, 0, nullptr, nullptr, FALSE);
    return 0;
  }
  reading.wait = OVERLAPPED{};
  reading.wait.hEvent = reading.arrived;
  if (!::WaitCommEvent(device, &reading.events, &reading.wait) &&
      ::GetLastError() != ERROR_IO_PENDING) {
    m_lineGone = IsGone(::GetLastError());
    return -1;
  }
  reading.waiting = true;
  COMSTAT status{};
  DWORD errors = 0;
  if (::ClearCommError(device, &errors, &status) && status.cbInQue > 0) ::SetEvent(reading.arrived);
  return 0;
}

void testing::SetWriteObserver(WriteObserver observer) { g_writeObserver.Set(std::move(observer)); }

}  // namespace qv::comdev
