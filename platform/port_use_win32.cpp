// Who holds a UDP port (Windows): the system's words for the error say all it tells.
#include "platform/port_use.h"

namespace qv::net {

PortUse FindPortUse(std::uint16_t, int) { return {}; }

}  // namespace qv::net
