#include "relay/relay_host.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "engine/product.h"
#include "platform/com_names.h"
#include "platform/net.h"
#include "platform/net_interfaces.h"
#include "platform/signals.h"
#include "platform/wait.h"
#include "relay/exit_codes.h"
#include "relay/log.h"
#include "relay/metrics.h"
#include "relay/reload.h"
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
// How often the status line and the metrics are told without --stats.
constexpr std::chrono::seconds kServiceNotePeriod(15);

// Frees a converter library that a reload loaded, unless it went into use.
struct LoadedConverter {
  std::optional<ConverterLibrary> library;
  ~LoadedConverter() {
    if (library) FreeConverterLibrary(library->module);
  }
};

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
  path.TraceTo(&m_trace);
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
    m_groups =
        std::make_unique<GroupMemberships>(receiver.m_hSocket, m_network.groups, m_network.source);
  }
  if (m_relaying != nullptr) m_relaying();
  m_nextStats = Clock::now() + m_statsPeriod;
  m_notifier.Ready(StatusText());
  WriteMetrics();
}

void RelayHost::LoopEnded() { WriteMetrics(); }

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
  const Clock::time_point now = Clock::now();
  LogStatsWhenDue(now);
  TellServiceWhenDue(now);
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
  m_notifier.KeepAliveWhenDue();
  // The socket was found empty just now: the switch to a new one leaves nothing behind.
  if (m_reloadAsked) Reload();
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
  std::optional<Clock::time_point> due = m_notifier.NextKeepAlive();
  const auto also = [&due](bool when, Clock::time_point time) {
    if (when && (!due || time < *due)) due = time;
  };
  also(m_statsPeriod.count() > 0, m_nextStats);
  also(m_away, m_nextRetry);
  also(!m_options.metricsFile.empty() || m_statsPeriod.count() == 0, m_nextServiceNote);
  if (!due) return -1;
  const Clock::time_point next = *due;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 24 * 3600 * 1000));
}

void RelayHost::HandleRequests() {
  for (signals::Request request; (request = signals::Take()) != signals::Request::None;) {
    if (request == signals::Request::Stop) {
      if (!m_idle) {
        Log(std::string("stopping on ") + signals::StopName());
        m_notifier.Stopping();
      }
      m_idle = true;
    } else if (request == signals::Request::Reload) {
      m_reloadAsked = true;
    } else if (request == signals::Request::Trace) {
      ToggleTrace();
    } else {
      Log(FormatCounters(m_counters));
    }
  }
}

void RelayHost::LogStatsWhenDue(Clock::time_point now) {
  if (m_statsPeriod.count() == 0 || now < m_nextStats) return;
  Log(FormatCounters(m_counters));
  m_nextStats = now + m_statsPeriod;
  m_notifier.Status(StatusText());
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
  if (m_trace.On()) {
    m_trace.Datagram(TraceDirection::In, net::EndpointText(m_lastSender), m_pass->Block().GetData(),
                     bytes);
  }
}

void RelayHost::Passed(const PassResult& result) {
  // After every datagram, written or not (a line away under a stream of them is no hang), but
  // never from a write that waits.
  m_notifier.KeepAliveWhenDue();
  switch (result.kind) {
    case PassResult::Kind::Written:
      ++m_counters.written;
      m_counters.writtenBytes += result.written;
      if (m_trace.On()) {
        m_trace.Datagram(TraceDirection::Out, m_settings.device, m_pass->Block().GetData(),
                         result.written);
      }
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
  m_notifier.Status(StatusText());
  WriteMetrics();
}

bool RelayHost::LineBack(comdev::Device&) {
  if (!ApplyLine()) return false;
  m_away = false;
  ++m_counters.reconnects;
  Log("the line " + m_settings.device + " is back; " +
      Counted(m_counters.dropped - m_droppedWhenGone, "datagram") + " dropped meanwhile");
  m_notifier.Status(StatusText());
  WriteMetrics();
  return true;
}

void RelayHost::Operate(const Options& options, ConverterLibrary& converter, Reloader reloader) {
  m_options = options;
  m_converter = &converter;
  m_reloader = std::move(reloader);
  m_startTime = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  m_nextServiceNote =
      Clock::now() + (m_statsPeriod.count() > 0 ? m_statsPeriod : kServiceNotePeriod);
  const std::string error =
      m_trace.Retarget(options.traceFile, std::uint64_t{options.traceMaxKiB} * 1024);
  if (!error.empty()) Log("--trace " + options.traceFile + ": " + error + "; no trace");
}

void RelayHost::ToggleTrace() {
  if (m_trace.On()) {
    m_trace.Turn(false);
    Log("SIGUSR2: trace off");
    return;
  }
  const std::string error = m_trace.Turn(true);
  Log("SIGUSR2: " + (error.empty() ? "trace on, to " + m_trace.Where()
                                   : "no trace: " + m_trace.Where() + ": " + error));
}

std::string RelayHost::StatusText() const {
  return "UDP port " + std::to_string(m_settings.port) + " to " + m_settings.device +
         (m_away ? ", line away; " : ", line present; ") + FormatCounters(m_counters);
}

void RelayHost::TellServiceWhenDue(Clock::time_point now) {
  if (now < m_nextServiceNote) return;
  const Clock::duration period = m_statsPeriod.count() > 0 ? m_statsPeriod : kServiceNotePeriod;
  m_nextServiceNote = now + period;
  // With --stats the status line went with the counters logged.
  if (m_statsPeriod.count() == 0) m_notifier.Status(StatusText());
  WriteMetrics();
}

void RelayHost::WriteMetrics() {
  if (m_options.metricsFile.empty()) return;
  const std::string name =
      m_options.name.empty() ? std::to_string(m_settings.port) : m_options.name;
  const std::string error =
      WriteMetricsFile(m_options.metricsFile,
                       FormatMetrics(name, QV_RELAY_VERSION,
                                     {m_counters, m_device != nullptr && !m_away, m_startTime}));
  // A folder that is not there or not writable is said once, until a write works again.
  if (!error.empty() && !m_metricsFailing) Log("--metrics-file: " + error);
  m_metricsFailing = !error.empty();
}

void RelayHost::Reload() {
  m_reloadAsked = false;
  if (m_options.configFile.empty()) {
    Log("SIGHUP: no --config file, nothing to reload");
    return;
  }
  m_notifier.Reloading();
  if (const std::optional<Options> next = m_reloader.readOptions()) {
    SwitchTo(*next);
  } else {
    Log("reload: " + m_options.configFile + " is refused; the running configuration is kept");
  }
  m_notifier.Ready(StatusText());
}

// What changed is opened beside what runs, all of it before anything is switched to, so that a
// part that does not open changes nothing; what is let go is closed before the change is logged.
void RelayHost::SwitchTo(const Options& next) {
  const Changes changes = Compare(m_options, next);
  if (!changes.restart.empty()) {
    std::string options;
    for (const std::string& option : changes.restart) {
      options += (options.empty() ? "" : ", ") + option;
    }
    Log("reload: the running configuration is kept: " + options + " change only with a restart",
        Priority::Warning);
    return;
  }
  if (changes.words.empty()) {
    Log("reload: nothing changed");
    return;
  }
  const std::string kept = "reload: the running configuration is kept: ";
  LoadedConverter converter;
  if (changes.converter && !(converter.library = m_reloader.loadConverter(next))) {
    Log(kept + "the converter is refused");
    return;
  }
  const std::string deviceName = next.device.empty() ? ComDeviceName(next.com) : next.device;
  std::unique_ptr<comdev::Device> device;
  if (changes.device) {
    device = std::make_unique<comdev::Device>(
        deviceName, product::kDeviceMap,
        m_settings.readLine ? comdev::Access::ReadWrite : comdev::Access::Write);
    if (!device->IsOpen()) {
      Log(kept + "Can't open COM port. (error = " + std::to_string(device->Error()) + ") " +
          words::ComPortDetail(device->Failure()));
      return;
    }
  }
  const auto port = static_cast<std::uint16_t>(next.port & 0xFFFF);
  std::unique_ptr<CUdpReceiver> receiver;
  if (changes.port) {
    receiver = std::make_unique<CUdpReceiver>();
    if (receiver->Open(port, next.broadcast ? 'G' : '\0', m_settings.listen,
                       m_settings.listenInterface) != CUdpReceiver::kOpened) {
      Log(kept + "Can't create UDP socket. UDP port " + std::to_string(port) + ": " +
          net::ErrorText(net::LastError()));
      return;
    }
  }
  // The settings go on the new line, or on the running one when it is there; a line away takes
  // them when it comes back.
  comdev::Device* line = device ? device.get() : (m_away ? nullptr : m_device);
  if (next.line && line != nullptr && (device || changes.line)) {
    if (const int error = line->Configure(*next.line); error != 0) {
      Log(kept + "Can't apply the line settings to " + std::string(comdev::BareName(deviceName)) +
          ": " + net::ErrorText(error));
      return;
    }
  }
  // The groups joined on the new socket before it takes over, so that none of their datagrams
  // finds no member; the old memberships are left with the old socket.
  std::unique_ptr<GroupMemberships> groups;
  if (receiver && m_groups) {
    groups =
        std::make_unique<GroupMemberships>(receiver->m_hSocket, m_network.groups, m_network.source);
  }
  if (receiver) {
    m_receiver->Swap(*receiver);
    if (groups) m_groups = std::move(groups);
  } else if (changes.broadcast) {
    net::SetOption(m_receiver->m_hSocket, net::Option::Broadcast, next.broadcast ? 1 : 0);
  }
  if (device) {
    m_device->Swap(*device);
    m_away = false;
  }
  receiver.reset();
  device.reset();
  if (converter.library) {
    m_pass->UseConverter(converter.library->createBlockA, converter.library->createBlockB);
    std::swap(*m_converter, *converter.library);
  }
  if (changes.metrics && m_options.metricsFile != next.metricsFile &&
      !m_options.metricsFile.empty()) {
    std::error_code ignored;
    std::filesystem::remove(m_options.metricsFile, ignored);
  }
  m_settings.port = port;
  m_settings.broadcast = next.broadcast;
  m_settings.device = deviceName;
  m_devicePath = next.device;
  m_line = next.line;
  if (changes.spin) m_spin.SetLength(std::chrono::microseconds(next.spinMicroseconds));
  if (changes.stats) {
    m_statsPeriod = std::chrono::seconds(next.statsSeconds);
    m_nextStats = Clock::now() + m_statsPeriod;
  }
  if (changes.trace) {
    if (const std::string error =
            m_trace.Retarget(next.traceFile, std::uint64_t{next.traceMaxKiB} * 1024);
        !error.empty()) {
      Log("--trace " + next.traceFile + ": " + error + "; no trace");
    }
  }
  m_options = next;
  std::string words;
  for (const std::string& change : changes.words) words += (words.empty() ? "" : ", ") + change;
  Log("reload: " + words);
  WriteMetrics();
}

}  // namespace qv::relay
