// Our socket options as the system's (level, name) pairs (internal). Windows Sockets kept the BSD
// names, so one table serves both backends; it names the system's constants, and so comes after
// the system's socket header (sys/socket.h, winsock2.h).
#pragma once

#include "platform/net.h"

namespace qv::net {

struct SystemOption {
  int level;
  int name;
};

inline SystemOption ToSystem(Option option) {
  switch (option) {
    case Option::Broadcast: return {SOL_SOCKET, SO_BROADCAST};
    case Option::ReceiveBuffer: return {SOL_SOCKET, SO_RCVBUF};
    case Option::SendBuffer: return {SOL_SOCKET, SO_SNDBUF};
  }
  return {SOL_SOCKET, -1};
}

}  // namespace qv::net
