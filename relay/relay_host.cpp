#include "relay/relay_host.h"

#include <algorithm>
#include <utility>

#include "platform/com_names.h"
#include "platform/net.h"
#include "platform/net_interfaces.h"
#include "platform/signals.h"
#include "platform/wait.h"
#include "relay/exit_codes.h"
#include "relay/log.h"
#include "words/com_port.h"
#include "words/udp_port.h"

namespace qv::relay {
namespace {

// How often a line that went away is looked for again.
constexpr std::chrono::seconds kRetryPeriod(1);
// How often a write error that keeps coming back is told again.
constexpr std::chrono::minutes kWriteErrorPeriod(1);

// "1 datagram", "2 datagrams".
std::string Counted(std::uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Why a device did not open, as the relay's log says it: what the name leads to when that is no
// device, else the detail both programs show.
std::string OpenFailureText(const comdev::OpenFailure& failure) {
  using Node = comdev::OpenFailure::Node;
  const char* what = failure.node == Node::RegularFile ? "is a regular file"
                     : failure.node == Node::Folder    ? "is a directory"
                     : failure.node == Node::Other     ? "is not a device"
                                                       : nullptr;
  if (what == nullptr) return words::ComPortDetail(failure);
  const std::string name(comdev::BareName(failure.name));
  return (failure.path == failure.name ? name : name + ": " + failure.path) + " " + what +
         ", not a serial line";
}
// Datagrams taken with one receive when several wait: 1 MiB of slots, fewer system calls in a
// burst.
constexpr std::uint32_t kReceiveSlots = 16;

}  // namespace

std::string FormatCounters(const Counters& c) {
  return "received " + Counted(c.received, "datagram") + " (" + Counted(c.receivedBytes, "byte") +
         "), written " + std::to_string(c.written) + " (" + Counted(c.writtenBytes, "byte") +
         "), not sent " + std::to_string(c.notSent) + ", dropped " + std::to_string(c.dropped) +
         ", dropped by the system " + std::to_string(c.systemDropped) + " (receive buffer full)" +
         (c.refused ? ", refused by the allow list " + std::to_string(*c.refused) : "") +
         (c.returned ? FormatReturnCounters(*c.returned) : std::string());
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
  settings.receiveSlots = kReceiveSlots;
  settings.listen = m_network.listen;
  if (const std::string& name = m_network.listenInterface; !name.empty()) {
    settings.listenInterface = net::InterfaceIndex(name);
    if (settings.listenInterface == 0) {
      Log("Can't create UDP socket. UDP port " + std::to_string(settings.port) + ": no interface " +
          name + " here");
      m_exitCode = kExitOsError;
      return;
    }
  }
  m_settings = std::move(settings);
  if (m_return) {
    m_settings.readLine = true;
    m_counters.returned.emplace();
    if (m_settings.port == 0) return RunLineOnly();
  }
  RunForwardingLoop(*this, m_idle);
}

void RelayHost::CarryBack(ReturnPath& path, bool broadcast) {
  m_return = &path;
  m_broadcast = broadcast;
}

void RelayHost::CarryLineBytes() {
  if (m_return == nullptr || m_device == nullptr || !m_device->IsOpen()) return;
  const net::SocketHandle from =
      m_receiver != nullptr ? m_receiver->m_hSocket : m_return->OwnSocket(m_broadcast);
  if (m_return->Carry(*m_device, from, m_lastSender, *m_counters.returned) ==
      ReturnPath::LineState::Gone) {
    GiveUpLine(*this, *m_device);
  }
}

std::int64_t RelayHost::WaitUs() {
  const int waitMs = WaitMs();
  const std::optional<Clock::time_point> cut = m_return->Deadline();
  if (!cut) return waitMs < 0 ? -1 : std::int64_t{waitMs} * 1000;
  const auto left = std::chrono::ceil<std::chrono::microseconds>(*cut - Clock::now()).count();
  const std::int64_t untilCut = std::max<std::int64_t>(left, 0);
  return waitMs < 0 ? untilCut : std::min(untilCut, std::int64_t{waitMs} * 1000);
}

void RelayHost::StartFailed(const StartFailure& failure) {
  switch (failure.kind) {
    case StartFailure::Kind::ComPort:
      Log("Can't open COM port. (error = " + std::to_string(failure.error) + ") " +
              OpenFailureText(failure.device),
          Priority::Error);
      m_exitCode = kExitUnavailable;
      return;
    case StartFailure::Kind::UdpSocket:
      Log("Can't create UDP socket. " +
              words::UdpPortDetail(failure.port, failure.error, failure.portUse),
          Priority::Error);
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
  // A COM number, a map entry or a link: the device it led to as well.
  const std::string& path = device.Path();
  Log("relaying UDP port " + std::to_string(m_settings.port) + " to " + m_settings.device +
      (path.empty() || path == m_settings.device ? "" : " (" + path + ")"));
  if (const std::optional<net::Address> bound = net::LocalAddress(receiver.m_hSocket)) {
    Log("listening on " + ListeningText(*bound, m_network.listenInterface));
  }
  if (m_network.allow) m_counters.refused = 0;
  if (!m_network.groups.empty()) {
    m_groups.emplace(receiver.m_hSocket, m_network.groups, m_network.source);
  }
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
        m_away ? Priority::Warning : Priority::Error);
  }
  m_refusalLogged = m_away;
  return false;
}

// At the start of each pass, and while a write waits for a line that does not drain.
void RelayHost::PumpMessage() {
  HandleRequests();
  LogStatsWhenDue(Clock::now());
  CarryLineBytes();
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
  CarryLineBytes();
}

void RelayHost::WaitForWork() {
  const std::intptr_t news = m_groups ? m_groups->NewsHandle() : -1;
  const bool lineHungUp =
      m_return != nullptr
          ? wait::ForDatagramOrLine(
                m_receiver != nullptr ? m_receiver->m_hSocket : net::kInvalidSocket, m_wakeHandle,
                m_device->HangUpHandle(), m_device->ReadHandle(), WaitUs(), news)
          : wait::ForDatagram(m_receiver->m_hSocket, m_wakeHandle, m_device->HangUpHandle(),
                              WaitMs(), news);
  if (lineHungUp) GiveUpLine(*this, *m_device);
  if (m_groups) m_groups->TakeNews();
}

// How long the wait may sleep: not at all while the spin window is open.
int RelayHost::WaitMs() {
  if (m_spin.Open(Clock::now())) return 0;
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
  if (!TakeLineBack(*this, *m_device)) LogWhyStillAway();
}

// A reason the line did not open again that was not told since it went away.
void RelayHost::LogWhyStillAway() {
  if (m_device->IsOpen() || m_device->Error() == 0) return;
  std::string reason = OpenFailureText(m_device->Failure());
  if (m_awayReasons.contains(reason)) return;
  Log("the line " + m_settings.device + " is still away: " + reason, Priority::Warning);
  m_awayReasons.insert(std::move(reason));
}

// A write the line refused without going away (ENOSPC, EPERM...): each error told with the
// system's words when it is new, and again at most once a period while it keeps coming.
void RelayHost::LogWriteFailure() {
  const int error = m_device->WriteError();
  if (error == 0) return;
  const Clock::time_point now = Clock::now();
  const auto [logged, isNew] = m_writeErrorsLogged.try_emplace(error, now);
  if (!isNew && now - logged->second < kWriteErrorPeriod) return;
  logged->second = now;
  Log("a write to " + m_settings.device + " failed: " + net::ErrorText(error) +
          "; the datagram is not sent",
      Priority::Warning);
}

bool RelayHost::Accepted(const net::Address& sender) {
  if (!m_network.allow || m_network.allow->Allows(sender)) {
    m_lastSender = sender;
    return true;
  }
  ++*m_counters.refused;
  m_refusals.Refused(sender, Clock::now());
  return false;
}

void RelayHost::Received(std::uint32_t bytes) {
  ++m_counters.received;
  m_counters.receivedBytes += bytes;
  m_spin.Saw();
}

void RelayHost::Passed(const PassResult& result) {
  switch (result.kind) {
    case PassResult::Kind::Written:
      ++m_counters.written;
      m_counters.writtenBytes += result.written;
      return;
    case PassResult::Kind::WriteFailed:
      if (result.lineGone) {
        ++m_counters.dropped;
        LogWhyStillAway();
      } else {
        ++m_counters.notSent;
        LogWriteFailure();
      }
      return;
    case PassResult::Kind::ReceiveFailed:
      Log("SOCKET ERROR.", Priority::Error);
      m_exitCode = kExitIoError;
      return;
    case PassResult::Kind::Nothing: return;
  }
}

void RelayHost::LineGone() {
  Log("the line " + m_settings.device + " went away; looking for it again every second",
      Priority::Warning);
  m_away = true;
  m_refusalLogged = false;
  m_awayReasons.clear();
  m_droppedWhenGone = m_counters.dropped;
  m_nextRetry = Clock::now() + kRetryPeriod;
}

bool RelayHost::LineBack(comdev::Device&) {
  if (!ApplyLine()) return false;
  m_away = false;
  Log("the line " + m_settings.device + " is back; " +
      Counted(m_counters.dropped - m_droppedWhenGone, "datagram") + " dropped meanwhile");
  return true;
}

}  // namespace qv::relay
