// The notification protocol (POSIX): one datagram per state, on the AF_UNIX socket that
// NOTIFY_SOCKET names, a path or, after "@", an abstract name.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/notify.h"

namespace qv::notify {
namespace {

// Made once, on the first state sent, and kept for the process: -1 when there is no manager.
class ManagerSocket {
 public:
  ManagerSocket() {
    const char* name = std::getenv("NOTIFY_SOCKET");
    if (name == nullptr) return;
    const std::size_t length = std::strlen(name);
    if ((name[0] != '/' && name[0] != '@') || length >= sizeof m_address.sun_path) return;
    m_address.sun_family = AF_UNIX;
    std::memcpy(m_address.sun_path, name, length);
    if (name[0] == '@') m_address.sun_path[0] = '\0';
    m_addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  }
  ~ManagerSocket() {
    if (m_fd >= 0) ::close(m_fd);
  }
  ManagerSocket(const ManagerSocket&) = delete;
  ManagerSocket& operator=(const ManagerSocket&) = delete;

  bool Send(std::string_view state) const {
    if (m_fd < 0) return false;
    ssize_t sent = 0;
    do {
      sent = ::sendto(m_fd, state.data(), state.size(), MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&m_address), m_addressLength);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(state.size());
  }

 private:
  int m_fd = -1;
  sockaddr_un m_address{};
  socklen_t m_addressLength = 0;
};

}  // namespace

bool Send(std::string_view state) {
  static const ManagerSocket manager;
  return manager.Send(state);
}

std::chrono::microseconds WatchdogTimeout() {
  const char* pid = std::getenv("WATCHDOG_PID");
  if (pid != nullptr && std::to_string(::getpid()) != pid) return {};
  const char* usec = std::getenv("WATCHDOG_USEC");
  if (usec == nullptr) return {};
  std::uint64_t value = 0;
  const char* end = usec + std::strlen(usec);
  const auto [last, error] = std::from_chars(usec, end, value);
  if (error != std::errc() || last != end) return {};
  return std::chrono::microseconds(value);
}

}  // namespace qv::notify
