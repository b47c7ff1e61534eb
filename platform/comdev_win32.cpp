// COM device (Windows).
#include <windows.h>

#include <cstdint>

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
};

// The system resolves "COMn:" itself (Wine through its prefix's dosdevices/comN).
Resolved ResolveDevice(const std::string& name) { return {name, {}, 0}; }

Device::Device(const std::string& name) {
  m_error = Open(name);
  if (m_error != 0) {
    m_detail = name.substr(0, name.size() - (name.ends_with(':') ? 1 : 0)) + ": " +
               SystemText(static_cast<unsigned long>(m_error));
  }
}

int Device::Open(const std::string& path) {
  // For writing only, exclusively, unbuffered; the line's settings and time-outs are left as the
  // system has them.
  const HANDLE device =
      ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, nullptr);
  if (device == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  const HANDLE written = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (written == nullptr) {
    const int error = static_cast<int>(::GetLastError());
    ::CloseHandle(device);
    return error;
  }
  m_line = std::make_unique<Line>(Line{device, written});
  return 0;
}

Device::~Device() { Close(); }

void Device::Close() {
  if (!m_line) return;
  ::CloseHandle(m_line->device);
  ::CloseHandle(m_line->written);
  m_line.reset();
}

bool Device::Write(const std::uint8_t* data, std::uint32_t length, const KeepWaiting& keepWaiting) {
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
    if (!::GetOverlappedResult(device, &request, &count, FALSE)) return false;
    sent += count;
    // A line whose time-outs end a write early takes the rest in another one.
    if (count == 0 && length != 0 && keepWaiting && !keepWaiting()) return false;
  } while (sent < length);
  return true;
}

void testing::SetWriteObserver(WriteObserver observer) {
  g_writeObserver.Set(std::move(observer));
}

}  // namespace qv::comdev
