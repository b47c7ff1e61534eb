// The main dialog's fields as it opens. The windowless hosts that tests and benchmarks run the
// forwarding loop in start from them too, so they cannot drift from the dialog.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::bridge_defaults {

inline constexpr std::uint32_t kComPort = 2;
inline constexpr std::uint32_t kListenPort = 2000;
inline constexpr std::int32_t kBroadcast = 0;  // unticked
inline constexpr std::string_view kStatus = "Press 'Start Loop'";

}  // namespace qv::bridge_defaults
