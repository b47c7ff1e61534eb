// Waiting without spinning (POSIX): poll on the socket, the signals' pipe and the line, which
// reports a hang-up whatever it is asked for.
#include <poll.h>
#include <sys/prctl.h>

#include <ctime>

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

bool ForDatagramOrLine(net::SocketHandle socket, std::intptr_t wakeHandle, std::intptr_t lineHandle,
                       std::intptr_t readHandle, std::int64_t timeoutUs, std::intptr_t newsHandle) {
  // A frame's gap ends a few microseconds after its last byte on a fast line: the system's default
  // timer slack (50 us) would otherwise be added to every cut.
  static const bool precise = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  static_cast<void>(precise);
  pollfd watched[5] = {{static_cast<int>(socket), POLLIN, 0},
                       {static_cast<int>(wakeHandle), POLLIN, 0},
                       {static_cast<int>(lineHandle), 0, 0},
                       {static_cast<int>(readHandle), POLLIN, 0},
                       {static_cast<int>(newsHandle), POLLIN, 0}};
  const timespec limit{static_cast<time_t>(timeoutUs / 1000000),
                       static_cast<long>(timeoutUs % 1000000 * 1000)};
  return ::ppoll(watched, 5, timeoutUs < 0 ? nullptr : &limit, nullptr) > 0 &&
         ((watched[2].revents | watched[3].revents) & (POLLHUP | POLLERR)) != 0;
}

}  // namespace qv::wait
