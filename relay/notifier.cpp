/*
 * Words the relay's state changes as messages for notify::Send and paces the watchdog's keep-alive
 * by a period fixed at construction.
 */
#include "relay/notifier.h"

#include "platform/notify.h"

namespace qv::relay {
namespace {

// A status line never ends the datagram's line early.
std::string StatusLine(const std::string& status) {
  std::string line = "STATUS=";
  for (const char c : status) line += c == '\n' ? ' ' : c;
  return line;
}

}  // namespace

// Half the time-out, so 30 s gives a ping every 15 s; the first is due at once. A zero period
// turns the pings off.
ServiceNotifier::ServiceNotifier()
    : m_keepAlivePeriod(
          std::chrono::duration_cast<Clock::duration>(notify::WatchdogTimeout() / 2)) {
  m_nextKeepAlive = Clock::now();
}

void ServiceNotifier::Ready(const std::string& status) {
  notify::Send("READY=1\n" + StatusLine(status));
}

void ServiceNotifier::Status(const std::string& status) { notify::Send(StatusLine(status)); }

void ServiceNotifier::Reloading() { notify::Send("RELOADING=1"); }

void ServiceNotifier::Stopping() { notify::Send("STOPPING=1"); }

std::optional<ServiceNotifier::Clock::time_point> ServiceNotifier::NextKeepAlive() const {
  if (m_keepAlivePeriod.count() == 0) return std::nullopt;
  return m_nextKeepAlive;
}

// Expects a nonzero period. The next ping counts from now, so a late loop sends one and not a
// burst.
void ServiceNotifier::KeepAliveIfDue() {
  const Clock::time_point now = Clock::now();
  if (now < m_nextKeepAlive) return;
  notify::Send("WATCHDOG=1");
  m_nextKeepAlive = now + m_keepAlivePeriod;
}

}  // namespace qv::relay
