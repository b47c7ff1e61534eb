// Windows has no such manager for a console program: nothing is sent, nothing is watched.
#include "platform/notify.h"

namespace qv::notify {

bool Send(std::string_view) { return false; }

std::chrono::microseconds WatchdogTimeout() { return {}; }

}  // namespace qv::notify
