// Waiting without spinning (POSIX): poll on the socket and the signals' pipe.
#include <poll.h>

#include "platform/wait.h"

namespace qv::wait {

void ForDatagram(net::SocketHandle socket, std::intptr_t wakeHandle, int timeoutMs) {
  pollfd watched[2] = {{static_cast<int>(socket), POLLIN, 0},
                       {static_cast<int>(wakeHandle), POLLIN, 0}};
  ::poll(watched, wakeHandle >= 0 ? 2 : 1, timeoutMs < 0 ? -1 : timeoutMs);
}

}  // namespace qv::wait
