// Who may use a UDP port and who holds it: what the system tells of a port that could not be
// bound.
#pragma once

#include <cstdint>
#include <string>

namespace qv::net {

struct PortUse {
  enum class Cause {
    Other,     // nothing the system tells more of
    Reserved,  // below the ports an ordinary user may bind
    InUse,     // another socket holds it
  };
  Cause cause = Cause::Other;
  // Reserved: the first port an ordinary user may bind (Linux: 1024 unless set otherwise).
  std::uint32_t firstUserPort = 0;
  // InUse: the program holding the port, as the system names it, and its process; empty and 0
  // where the system does not tell (another user's process, a system without the tables).
  std::string holder;
  long holderProcess = 0;
};

// What the system tells of a bind of the UDP port that failed with error (the socket library's,
// net::LastError).
PortUse FindPortUse(std::uint16_t port, int error);

}  // namespace qv::net
