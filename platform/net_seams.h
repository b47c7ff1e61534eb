// The socket library's test seams, kept once for both backends (internal): the faults a test asked
// for and the counts of Startup and Cleanup.
#pragma once

#include "platform/net.h"

namespace qv::net {

struct Seams {
  testing::Faults faults;
  int startupCalls = 0;
  int cleanupCalls = 0;
};

// Constant-initialized: reading it costs a load, with no guard.
inline constinit Seams g_seams{};

}  // namespace qv::net
