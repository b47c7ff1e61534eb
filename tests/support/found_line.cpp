/*
 * Opens the device side of the pseudo-terminal, remembers its settings and later tells whether
 * they changed or whether the line is held exclusively. Settings are read afresh through the one
 * descriptor kept open for the object's life.
 */
#include "tests/support/found_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/child_process.h"

namespace qv::test {
namespace {

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

}  // namespace

// m_found is filled by Settings(), which reads through m_fd, so m_fd must be initialized first;
// the declaration order in the class ensures it.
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
  const bool asked = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
  ::close(fd);
  if (asked) return exclusive != 0;
  // An emulator without the question (qemu-user): a user without privileges, whom the flag
  // refuses, tries to open the line.
  const ForkedResult tried = RunForked([this](int) {
    // The mode is opened to everyone before the privileges go, so that a refused open means EBUSY
    // and not missing permission. Status 2, a failed preparation, counts as not exclusive.
    if (::fchmod(m_fd, 0666) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    const int opened = ::open(pty.DevicePath().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    return opened < 0 && errno == EBUSY ? 1 : 0;
  });
  return WIFEXITED(tried.status) && WEXITSTATUS(tried.status) == 1;
}

}  // namespace qv::test
