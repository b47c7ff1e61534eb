// A descriptor the test support owns (POSIX): closed when it goes, unless released.
#pragma once

#include <unistd.h>

#include <utility>

namespace qv::test {

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    Fd gone(std::exchange(m_fd, other.Release()));
    return *this;
  }

  int Get() const { return m_fd; }
  int Release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

}  // namespace qv::test
