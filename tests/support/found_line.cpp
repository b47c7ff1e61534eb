#include "tests/support/found_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace qv::test {
namespace {

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

}  // namespace

FoundLine::FoundLine()
    : m_fd(::open(pty.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
      m_found(Settings()) {}

FoundLine::~FoundLine() { ::close(m_fd); }

termios FoundLine::Settings() const {
  termios settings{};
  ::tcgetattr(m_fd, &settings);
  return settings;
}

bool FoundLine::AsFound() const { return SameSettings(Settings(), m_found); }

bool FoundLine::Exclusive() const {
  const int fd = ::open(pty.DevicePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY;
  int exclusive = 0;
  ::ioctl(fd, TIOCGEXCL, &exclusive);
  ::close(fd);
  return exclusive != 0;
}

}  // namespace qv::test
