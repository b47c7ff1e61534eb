#include "platform/net_seams.h"

namespace qv::net::testing {

void SetFaults(const Faults& faults) { g_seams.faults = faults; }
int StartupCalls() { return g_seams.startupCalls; }
int CleanupCalls() { return g_seams.cleanupCalls; }

}  // namespace qv::net::testing
