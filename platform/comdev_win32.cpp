// COM device (Windows).
#include <windows.h>

#include <cstdint>
#include <cstring>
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
// abandoned; each write waits on this event.
struct Device::Line {
  HANDLE device;
  HANDLE written;
  std::optional<DCB> found;  // the line's settings at open; none when the system gave none
  DWORD notFound;            // then why
  bool configured;           // Configure changed them: Close puts them back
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

Device::Device(const std::string& name, const std::string& mapFolder)
    : m_name(name), m_mapFolder(mapFolder) {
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

int Device::Configure(const line::Settings& settings) {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  if (!m_line->found) return static_cast<int>(m_line->notFound);
  m_line->configured = true;
  return line::Apply(reinterpret_cast<std::intptr_t>(m_line->device), settings);
}

int Device::Open(const std::string& path) {
  // For writing only, exclusively, unbuffered; the line's settings and time-outs are left as the
  // system has them.
  const HANDLE device = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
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
                                       saved ? 0 : ::GetLastError(), false});
  return 0;
}

Device::~Device() { Close(); }

void Device::Close() {
  if (!m_line) return;
  if (m_line->configured) ::SetCommState(m_line->device, &*m_line->found);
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

void testing::SetWriteObserver(WriteObserver observer) { g_writeObserver.Set(std::move(observer)); }

}  // namespace qv::comdev
