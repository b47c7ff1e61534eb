// News of the network (Windows): the IP Helper's address change event, asked for again after
// each piece of news.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include "platform/netwatch.h"

namespace qv::netwatch {

struct Watch::System {
  // The system writes here while a request is pending, so it lives on the heap at a fixed address.
  OVERLAPPED overlapped{};
  HANDLE change = nullptr;
  bool watching = false;

  void Ask() {
    HANDLE unused = nullptr;
    watching = ::NotifyAddrChange(&unused, &overlapped) == ERROR_IO_PENDING ||
               ::WSAGetLastError() == WSA_IO_PENDING;
  }
};

Watch::Watch() : m_system(std::make_unique<System>()) {
  // Manual reset: a wait on the handle leaves the event signalled until TakeNews resets it.
  m_system->overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_system->overlapped.hEvent != nullptr) m_system->Ask();
}

Watch::~Watch() {
  if (m_system->watching) ::CancelIPChangeNotify(&m_system->overlapped);
  if (m_system->overlapped.hEvent != nullptr) ::CloseHandle(m_system->overlapped.hEvent);
}

bool Watch::Watching() const { return m_system->watching; }

std::intptr_t Watch::Handle() const {
  return m_system->watching ? reinterpret_cast<std::intptr_t>(m_system->overlapped.hEvent) : -1;
}

bool Watch::TakeNews() {
  if (!m_system->watching ||
      ::WaitForSingleObject(m_system->overlapped.hEvent, 0) != WAIT_OBJECT_0) {
    return false;
  }
  ::ResetEvent(m_system->overlapped.hEvent);
  // Asked only after the reset: the other way round, a change arriving between the two would have
  // its signal wiped and go unnoticed until the next one.
  m_system->Ask();
  return true;
}

}  // namespace qv::netwatch
