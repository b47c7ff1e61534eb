#include "relay/relay_host.h"

#include <algorithm>
#include <utility>

#include "platform/com_names.h"
#include "platform/net.h"
#include "platform/signals.h"
#include "platform/wait.h"
#include "relay/exit_codes.h"
#include "relay/log.h"

namespace qv::relay {
namespace {

// How often a line that went away is looked for again.
constexpr std::chrono::seconds kRetryPeriod(1);

// The loop's failure boxes and what each means for the service manager.
int ExitCodeFor(const std::string& message) {
  if (message.starts_with("Can't open COM port.")) return kExitUnavailable;
  if (message.starts_with("Can't create UDP socket.")) return kExitOsError;
  return kExitIoError;
}

}  // namespace

std::string FormatCounters(const Counters& c) {
  return "received " + std::to_string(c.received) + " datagrams (" +
         std::to_string(c.receivedBytes) + " bytes), written " + std::to_string(c.written) + " (" +
         std::to_string(c.writtenBytes) + " bytes), not sent " + std::to_string(c.notSent) +
         ", dropped " + std::to_string(c.dropped) + ", dropped by the system " +
         std::to_string(c.systemDropped) + " (receive buffer full)";
}

RelayHost::RelayHost(std::string devicePath, std::optional<line::Settings> line,
                     unsigned statsSeconds, std::intptr_t wakeHandle)
    : m_devicePath(std::move(devicePath)),
      m_line(line),
      m_statsPeriod(std::chrono::seconds(statsSeconds)),
      m_wakeHandle(wakeHandle) {}

std::string RelayHost::DeviceName(std::uint32_t comPort) {
  m_deviceName = m_devicePath.empty() ? LoopHost::DeviceName(comPort) : m_devicePath;
  return m_deviceName;
}

void RelayHost::ShowMessage(const std::string& text) {
  // A box's heading and the detail on its second line make one line of the log.
  std::string line = text;
  if (const std::size_t lineBreak = line.find('\n'); lineBreak != std::string::npos) {
    line[lineBreak] = ' ';
  }
  Log(line);
  m_exitCode = ExitCodeFor(text);
}

void RelayHost::LoopStarted(CUdpReceiver& receiver, comdev::Device& device) {
  m_receiver = &receiver;
  m_device = &device;
  if (!ApplyLine()) {
    m_exitCode = kExitIoError;
    idle = true;
    return;
  }
  Log("relaying UDP port " + std::to_string(listenPort) + " to " + m_deviceName);
  m_nextStats = Clock::now() + m_statsPeriod;
}

bool RelayHost::ApplyLine() {
  if (!m_line) return true;
  const int error = m_device->Configure(*m_line);
  if (error == 0) return true;
  // A line that comes back refusing them is tried again and again: said once while it is away.
  if (!m_away || !m_refusalLogged) {
    Log("Can't apply the line settings to " + std::string(comdev::BareName(m_deviceName)) + ": " +
        net::ErrorText(error) + (m_away ? "; the line stays away, looked for again every second"
                                        : ""));
  }
  m_refusalLogged = m_away;
  return false;
}

void RelayHost::PumpMessage() { HandleEvents(); }

void RelayHost::Idle() {
  if (idle) return;
  const bool lineHungUp =
      wait::ForDatagram(m_receiver->m_hSocket, m_wakeHandle, m_device->HangUpHandle(), WaitMs());
  if (lineHungUp) GiveUpLine(*this, *m_device);
  HandleEvents();
}

int RelayHost::WaitMs() const {
  const bool stats = m_statsPeriod.count() > 0;
  if (!stats && !m_away) return -1;
  Clock::time_point next = stats ? m_nextStats : m_nextRetry;
  if (m_away) next = std::min(next, m_nextRetry);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 24 * 3600 * 1000));
}

void RelayHost::HandleEvents() {
  for (signals::Request request; (request = signals::Take()) != signals::Request::None;) {
    if (request == signals::Request::Stop) {
      if (!idle) Log(std::string("stopping on ") + signals::StopName());
      idle = true;
    } else {
      Log(FormatCounters(m_counters));
    }
  }
  const Clock::time_point now = Clock::now();
  if (m_statsPeriod.count() > 0 && now >= m_nextStats) {
    Log(FormatCounters(m_counters));
    m_nextStats = now + m_statsPeriod;
  }
  if (m_away && now >= m_nextRetry) TryLineBack(now);
}

void RelayHost::Received(std::uint32_t bytes) {
  ++m_counters.received;
  m_counters.receivedBytes += bytes;
}

void RelayHost::Written(std::uint32_t bytes, bool sent) {
  if (sent) {
    ++m_counters.written;
    m_counters.writtenBytes += bytes;
  } else if (!m_device->IsOpen()) {
    ++m_counters.dropped;  // the line is away
  } else {
    ++m_counters.notSent;
  }
}

void RelayHost::LineGone() {
  Log("the line " + m_deviceName + " went away; looking for it again every second");
  m_away = true;
  m_refusalLogged = false;
  m_droppedWhenGone = m_counters.dropped;
  m_nextRetry = Clock::now() + kRetryPeriod;
}

bool RelayHost::LineBack(comdev::Device&) {
  if (!ApplyLine()) return false;
  m_away = false;
  Log("the line " + m_deviceName + " is back; " +
      std::to_string(m_counters.dropped - m_droppedWhenGone) + " datagrams dropped meanwhile");
  return true;
}

// A datagram that finds the line away looks for it at once; while none comes, it is looked for
// here.
void RelayHost::TryLineBack(Clock::time_point now) {
  m_nextRetry = now + kRetryPeriod;
  TakeLineBack(*this, *m_device);
}

}  // namespace qv::relay
