// What the relay tells the service manager: ready once it relays, a status line, reloading and
// stopping, and the watchdog's keep-alive while its loop goes round. Nothing without a manager.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace qv::relay {

class ServiceNotifier {
 public:
  using Clock = std::chrono::steady_clock;

  ServiceNotifier();

  void Ready(const std::string& status);
  void Status(const std::string& status);
  void Reloading();
  void Stopping();
  // Sends the keep-alive when it is due: at half the manager's watchdog time-out, so that one
  // late wake-up does not miss it. Only the loop calls it, never a write that waits on a stalled
  // line: a relay stuck there stops pinging and the manager restarts it. Without a watchdog, one
  // branch.
  void KeepAliveWhenDue() {
    if (m_keepAlivePeriod.count() != 0) KeepAliveIfDue();
  }
  // When the next keep-alive is due; nothing when the manager watches nothing.
  std::optional<Clock::time_point> NextKeepAlive() const;

 private:
  void KeepAliveIfDue();

  Clock::duration m_keepAlivePeriod{};
  Clock::time_point m_nextKeepAlive{};
};

}  // namespace qv::relay
