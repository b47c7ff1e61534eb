// Telling the service manager how the service stands (systemd's notification protocol): ready,
// reloading, stopping, a status line, the watchdog's keep-alive. Without a manager listening
// (NOTIFY_SOCKET not set) nothing is sent.
#pragma once

#include <chrono>
#include <string_view>

namespace qv::notify {

// Sends the state's "NAME=value" lines, newline-separated, in one datagram; true when the
// manager's socket took it, false when none listens or it could not be reached.
bool Send(std::string_view state);
// How often the manager wants to hear WATCHDOG=1 at the latest (WATCHDOG_USEC, when
// WATCHDOG_PID is unset or this process); zero when it watches nothing.
std::chrono::microseconds WatchdogTimeout();

}  // namespace qv::notify
