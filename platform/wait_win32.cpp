// Waiting without spinning (Windows): the socket's event for arriving datagrams and the event of
// the requests from outside.
#include <winsock2.h>
#include <windows.h>

#include "platform/socket_win32.h"
#include "platform/wait.h"

namespace qv::wait {
namespace {

// The event the socket waited on last signals arriving datagrams; a socket is tied to it once.
WSAEVENT g_socketEvent = WSA_INVALID_EVENT;
SOCKET g_eventSocket = INVALID_SOCKET;

}  // namespace

// A port's going away shows only on a write here: comdev gives no line handle to watch.
bool ForDatagram(net::SocketHandle socket, std::intptr_t wakeHandle, std::intptr_t, int timeoutMs,
                 std::intptr_t newsHandle) {
  const SOCKET handle = net::ToSocket(socket);
  if (g_socketEvent == WSA_INVALID_EVENT) g_socketEvent = ::WSACreateEvent();
  if (g_eventSocket != handle) {
    ::WSAEventSelect(handle, g_socketEvent, FD_READ);
    g_eventSocket = handle;
  }
  // A datagram already waiting would signal nothing new: look first.
  if (net::ReadableNow(handle)) return false;
  HANDLE events[3] = {g_socketEvent};
  DWORD count = 1;
  for (const std::intptr_t handle : {wakeHandle, newsHandle}) {
    if (handle >= 0) events[count++] = reinterpret_cast<HANDLE>(handle);
  }
  ::WaitForMultipleObjects(count, events, FALSE,
                           timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  ::WSAResetEvent(g_socketEvent);
  return false;
}

// The line's read event stays signalled until its read is taken (comdev::Device::Read).
bool ForDatagramOrLine(net::SocketHandle socket, std::intptr_t wakeHandle, std::intptr_t,
                       std::intptr_t readHandle, std::int64_t timeoutUs, std::intptr_t newsHandle) {
  HANDLE events[4];
  DWORD count = 0;
  const SOCKET handle = net::ToSocket(socket);
  if (handle != INVALID_SOCKET) {
    if (g_socketEvent == WSA_INVALID_EVENT) g_socketEvent = ::WSACreateEvent();
    if (g_eventSocket != handle) {
      ::WSAEventSelect(handle, g_socketEvent, FD_READ);
      g_eventSocket = handle;
    }
    if (net::ReadableNow(handle)) return false;
    events[count++] = g_socketEvent;
  }
  for (const std::intptr_t other : {wakeHandle, readHandle, newsHandle}) {
    if (other >= 0) events[count++] = reinterpret_cast<HANDLE>(other);
  }
  const DWORD timeoutMs = timeoutUs < 0 ? INFINITE : static_cast<DWORD>((timeoutUs + 999) / 1000);
  if (count == 0) {
    ::Sleep(timeoutMs);
    return false;
  }
  ::WaitForMultipleObjects(count, events, FALSE, timeoutMs);
  if (handle != INVALID_SOCKET) ::WSAResetEvent(g_socketEvent);
  return false;
}

}  // namespace qv::wait
