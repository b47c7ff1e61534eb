// News of the network (Linux): a netlink socket in the groups of links and addresses.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/netwatch.h"

namespace qv::netwatch {

struct Watch::System {
  int fd = -1;
};

Watch::Watch() : m_system(std::make_unique<System>()) {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return;
  }
  m_system->fd = fd;
}

Watch::~Watch() {
  if (m_system->fd >= 0) ::close(m_system->fd);
}

bool Watch::Watching() const { return m_system->fd >= 0; }

std::intptr_t Watch::Handle() const { return m_system->fd; }

// The messages say what changed; the caller looks at the interfaces again whatever it was, so
// they are only counted.
bool Watch::TakeNews() {
  if (m_system->fd < 0) return false;
  bool news = false;
  alignas(nlmsghdr) char buffer[8192];
  for (;;) {
    const ssize_t received = ::recv(m_system->fd, buffer, sizeof buffer, 0);
    if (received > 0) {
      news = true;
    } else if (received < 0 && errno == EINTR) {
      continue;
    } else {
      // ENOBUFS: messages were lost, which is news too.
      return news || (received < 0 && errno == ENOBUFS);
    }
  }
}

}  // namespace qv::netwatch
