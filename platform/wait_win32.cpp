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

}  // namespace qv::wait
