// The descriptor reserve (POSIX): descriptors of /dev/null, closed when a box needs them.
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "platform/ui/descriptor_reserve.h"

namespace qv::ui::descriptor_reserve {
namespace {

// What a message box takes on X11 (measured: it is not drawn with fewer), with one to spare.
std::array<int, 3> g_reserve = {-1, -1, -1};

}  // namespace

void Refill() {
  for (int& fd : g_reserve) {
    if (fd < 0) fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
}

void Spend() {
  for (int& fd : g_reserve) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace qv::ui::descriptor_reserve
