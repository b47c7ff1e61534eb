// Waiting without spinning (POSIX): poll on the socket, the signals' pipe and the line, which
// reports a hang-up whatever it is asked for.
#include <poll.h>

#include "platform/wait.h"

namespace qv::wait {

bool ForDatagram(net::SocketHandle socket, std::intptr_t wakeHandle, std::intptr_t lineHandle,
                 int timeoutMs, std::intptr_t newsHandle) {
  pollfd watched[4] = {{static_cast<int>(socket), POLLIN, 0},
                       {static_cast<int>(wakeHandle), POLLIN, 0},
                       {static_cast<int>(lineHandle), 0, 0},
                       {static_cast<int>(newsHandle), POLLIN, 0}};
  // poll passes over negative descriptors.
  return ::poll(watched, 4, timeoutMs < 0 ? -1 : timeoutMs) > 0 &&
         (watched[2].revents & (POLLHUP | POLLERR)) != 0;
}

}  // namespace qv::wait
