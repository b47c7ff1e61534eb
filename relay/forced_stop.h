// The relay's last log line when a stop is forced: the loop did not come back from the first
// request (a converter that never returns), and a second one or the deadline ends the relay.
#pragma once

#include "platform/signals.h"

namespace qv::relay {

// "SIGINT while the loop had not come back from SIGTERM: the line given back, ending on SIGINT";
// async-signal-safe, as signals::ForcedStopNote asks.
void LogForcedStop(const signals::ForcedStop& stop);

}  // namespace qv::relay
