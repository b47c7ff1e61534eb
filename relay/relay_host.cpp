#include "relay/relay_host.h"

#include <algorithm>
#include <utility>

#include "platform/com_names.h"
#include "platform/net.h"
#include "platform/signals.h"
#include "platform/wait.h"
#include "relay/exit_codes.h"
#include "relay/log.h"
#include "words/com_port.h"

namespace qv::relay {
namespace {

// How often a line that went away is looked for again.
constexpr std::chrono::seconds kRetryPeriod(1);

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

void RelayHost::Run(std::uint32_t comPort, LoopSettings settings) {
  if (m_devicePath.empty()) {
    settings.device = ComDeviceName(comPort);
  } else {
    settings.device = m_devicePath;
  }
  m_settings = std::move(settings);
  RunForwardingLoop(*this, m_idle);
}

void RelayHost::StartFailed(const StartFailure& failure) {
  switch (failure.kind) {
    case StartFailure::Kind::ComPort:
      Log("Can't open COM port. (error = " + std::to_string(failure.error) + ") " +
              words::ComPortDetail(failure.device),
          Level::Error);
      m_exitCode = kExitUnavailable;
      return;
    case StartFailure::Kind::UdpSocket:
      Log("Can't create UDP socket. UDP port " + std::to_string(failure.port) + ": " +
              (failure.error == 0 ? "the socket library is not available"
                                  : net::ErrorText(failure.error)),
          Level::Error);
      m_exitCode = kExitOsError;
      return;
    case StartFailure::Kind::AlreadyRunning: break;
  }
  m_exitCode = kExitIoError;
}

void RelayHost::LoopStarted(CUdpReceiver& receiver, comdev::Device& device) {
  m_receiver = &receiver;
  m_device = &device;
  if (!ApplyLine()) {
    m_exitCode = kExitIoError;
    m_idle = true;
    return;
  }
  Log("relaying UDP port " + std::to_string(m_settings.port) + " to " + m_settings.device);
  if (m_relaying != nullptr) m_relaying();
  m_nextStats = Clock::now() + m_statsPeriod;
}

bool RelayHost::ApplyLine() {
  if (!m_line) return true;
  const int error = m_device->Configure(*m_line);
  if (error == 0) return true;
  // A line that comes back refusing them is tried again and again: said once while it is away.
  if (!m_away || !m_refusalLogged) {
    Log("Can't apply the line settings to " + std::string(comdev::BareName(m_settings.device)) +
            ": " + net::ErrorText(error) +
            (m_away ? "; the line stays away, looked for again every second" : ""),
        m_away ? Level::Warning : Level::Error);
  }
  m_refusalLogged = m_away;
  return false;
}

// At the start of each pass, and while a write waits for a line that does not drain.
void RelayHost::PumpMessage() {
  HandleRequests();
  LogStatsWhenDue(Clock::now());
}

// The relay's loop between the passes that found nothing: it waits for a datagram, a request or
// a timer, then handles what came, the line that went away looked for again when it is time.
void RelayHost::Idle() {
  if (m_idle) return;
  WaitForWork();
  HandleRequests();
  const Clock::time_point now = Clock::now();
  LogStatsWhenDue(now);
  ReconnectWhenDue(now);
}

void RelayHost::WaitForWork() {
  const bool lineHungUp =
      wait::ForDatagram(m_receiver->m_hSocket, m_wakeHandle, m_device->HangUpHandle(), WaitMs());
  if (lineHungUp) GiveUpLine(*this, *m_device);
}

int RelayHost::WaitMs() const {
  const bool stats = m_statsPeriod.count() > 0;
  if (!stats && !m_away) return -1;
  Clock::time_point next = stats ? m_nextStats : m_nextRetry;
  if (m_away) next = std::min(next, m_nextRetry);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 24 * 3600 * 1000));
}

void RelayHost::HandleRequests() {
  for (signals::Request request; (request = signals::Take()) != signals::Request::None;) {
    if (request == signals::Request::Stop) {
      if (!m_idle) Log(std::string("stopping on ") + signals::StopName());
      m_idle = true;
    } else {
      Log(FormatCounters(m_counters));
    }
  }
}

void RelayHost::LogStatsWhenDue(Clock::time_point now) {
  if (m_statsPeriod.count() == 0 || now < m_nextStats) return;
  Log(FormatCounters(m_counters));
  m_nextStats = now + m_statsPeriod;
}

// A datagram that finds the line away looks for it at once; while none comes, it is looked for
// here, once a period.
void RelayHost::ReconnectWhenDue(Clock::time_point now) {
  if (!m_away || now < m_nextRetry) return;
  m_nextRetry = now + kRetryPeriod;
  TakeLineBack(*this, *m_device);
}

void RelayHost::Received(std::uint32_t bytes) {
  ++m_counters.received;
  m_counters.receivedBytes += bytes;
}

void RelayHost::Passed(const PassResult& result) {
  switch (result.kind) {
    case PassResult::Kind::Written:
      ++m_counters.written;
      m_counters.writtenBytes += result.written;
      return;
    case PassResult::Kind::WriteFailed:
      ++(result.lineGone ? m_counters.dropped : m_counters.notSent);
      return;
    case PassResult::Kind::ReceiveFailed:
      Log("SOCKET ERROR.", Level::Error);
      m_exitCode = kExitIoError;
      return;
    case PassResult::Kind::Nothing: return;
  }
}

void RelayHost::LineGone() {
  Log("the line " + m_settings.device + " went away; looking for it again every second",
      Level::Warning);
  m_away = true;
  m_refusalLogged = false;
  m_droppedWhenGone = m_counters.dropped;
  m_nextRetry = Clock::now() + kRetryPeriod;
}

bool RelayHost::LineBack(comdev::Device&) {
  if (!ApplyLine()) return false;
  m_away = false;
  Log("the line " + m_settings.device + " is back; " +
      std::to_string(m_counters.dropped - m_droppedWhenGone) + " datagrams dropped meanwhile");
  return true;
}

}  // namespace qv::relay
