// The socket library's test seams, kept once for both backends (internal).
#pragma once

#include <cstdint>

#include "platform/net.h"
#include "platform/observer.h"

namespace qv::net {

inline Observer<int(testing::Call)> g_callObserver;
inline Observer<void(std::uint16_t&)> g_grantObserver;

// The error a test makes the call fail with; 0 lets the real call go ahead.
inline int InjectedError(testing::Call call) { return g_callObserver.Ask(0, call); }

}  // namespace qv::net
