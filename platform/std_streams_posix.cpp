// The standard streams (POSIX): descriptors 0-2, which open() hands out first while they are free.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/std_streams.h"

namespace qv::std_streams {

bool EnsureOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The numbers below this one are open: the lowest free number, which open() takes, is fd.
    if (::open("/dev/null", O_RDWR) < 0) return false;
  }
  return true;
}

}  // namespace qv::std_streams
