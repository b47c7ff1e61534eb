// The forwarding loop's host in a program without a window: it waits for datagrams, requests
// from outside and its timers instead of pumping messages, logs what the dialog would show, keeps
// the counters, and takes a line that went away back once it returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/converter.h"
#include "engine/forwarding_loop.h"
#include "platform/line.h"
#include "relay/allow_list.h"
#include "relay/group_memberships.h"
#include "relay/network_input.h"
#include "relay/notifier.h"
#include "relay/options.h"
#include "relay/return_path.h"
#include "relay/spin_window.h"
#include "relay/trace.h"

namespace qv::relay {

struct Counters {
  std::uint64_t received = 0;
  std::uint64_t receivedBytes = 0;
  std::uint64_t written = 0;
  std::uint64_t writtenBytes = 0;
  std::uint64_t notSent = 0;        // refused by the line or the converter
  std::uint64_t dropped = 0;        // arrived while the line was away
  std::uint64_t systemDropped = 0;  // dropped by the system before they were received
  // Refused by the allow list; kept while there is one.
  std::optional<std::uint64_t> refused;
  // A run with a return path: the other direction.
  std::optional<ReturnCounters> returned;
  std::uint64_t reconnects = 0;  // the line came back after it went away
};

// "received D datagrams (B bytes), written D (B bytes), not sent D, dropped D,
// dropped by the system D (receive buffer full)", "1 datagram (1 byte)" for one, then
// ", refused by the allow list D" while there is one, and the return path's clause after it
// (FormatReturnCounters)
std::string FormatCounters(const Counters& counters);

// What a reload needs of the program: the options read again as at the start, and the converter
// they name loaded; each nothing when refused, which it has logged.
struct Reloader {
  std::function<std::optional<Options>()> readOptions;
  std::function<std::optional<ConverterLibrary>(const Options&)> loadConverter;
};

class RelayHost final : public LoopHost {
 public:
  // The device: a path, or empty for the COM number's. wakeHandle: what signals::Install gave.
  RelayHost(std::string devicePath, std::optional<line::Settings> line, unsigned statsSeconds,
            std::intptr_t wakeHandle);

  // Told once the socket and the line are open and the line's settings applied.
  void OnRelaying(void (*note)()) { m_relaying = note; }
  // Relays what the settings say until stopped, or until it cannot run on.
  void Run(std::uint32_t comPort, LoopSettings settings);
  // After each datagram, looks for the next without sleeping for this long (0: sleeps at once).
  void SpinFor(std::chrono::microseconds window) { m_spin.SetLength(window); }
  // After the run: 0 when it stopped on request, otherwise why it could not run on.
  int ExitCode() const { return m_exitCode; }
  bool Relayed() const { return m_device != nullptr; }
  const Counters& GetCounters() const { return m_counters; }
  // Where the run listens, the groups it joins, the senders it takes.
  void SetNetworkInput(NetworkInput input) { m_network = std::move(input); }
  // Carries the line's bytes back through the path during Run, which then opens the device for
  // reading too; a run without a port relays from the line only.
  void CarryBack(ReturnPath& path, bool broadcast);
  // Before Run, to operate it as a service: the options it runs with (its trace, metrics, and what
  // a reload compares), the converter library loaded for them, which a reload replaces (freeing
  // the one it replaces; the caller frees the last), and how to read them again.
  void Operate(const Options& options, ConverterLibrary& converter, Reloader reloader);

  std::optional<LoopSettings> ReadSettings() override { return m_settings; }
  void PumpMessage() override;
  void StartFailed(const StartFailure& failure) override;
  void LoopStarted(CUdpReceiver& receiver, comdev::Device& device) override;
  void PassReady(ForwardingPass& pass) override { m_pass = &pass; }
  void LoopEnded() override;
  void Passed(const PassResult& result) override;
  void Idle() override;
  void SystemDropped(std::uint32_t count) override { m_counters.systemDropped += count; }
  bool Accepted(const net::Address& sender) override;
  void Received(std::uint32_t bytes) override;
  void LineGone() override;
  bool LineBack(comdev::Device& device) override;

 private:
  using Clock = std::chrono::steady_clock;

  // The steps of the relay's loop between passes, each named for what it does.
  void WaitForWork();
  void HandleRequests();
  void LogStatsWhenDue(Clock::time_point now);
  void ReconnectWhenDue(Clock::time_point now);
  bool ApplyLine();
  int WaitMs();
  void LogWriteFailure();
  void LogWhyStillAway();
  void RunLineOnly();     // relay/line_only.cpp
  void CarryLineBytes();  // the return path's turn, at each pump and after each wait
  std::int64_t WaitUs();

  // Operating it as a service: the reload, the trace, the status line and the metrics.
  void Reload();
  void SwitchTo(const Options& next);
  void ToggleTrace();
  std::string StatusText() const;
  void TellServiceWhenDue(Clock::time_point now);
  void WriteMetrics();

  std::string m_devicePath;
  std::optional<line::Settings> m_line;
  Clock::duration m_statsPeriod;
  std::intptr_t m_wakeHandle;
  LoopSettings m_settings;
  bool m_idle = true;
  CUdpReceiver* m_receiver = nullptr;
  comdev::Device* m_device = nullptr;
  Counters m_counters;
  int m_exitCode = 0;
  bool m_away = false;
  bool m_refusalLogged = false;  // while away: the line came back refusing its settings
  std::uint64_t m_droppedWhenGone = 0;
  // While away: why the line did not open again, each reason logged once.
  std::set<std::string> m_awayReasons;
  // When each write error other than a line gone was last logged.
  std::map<int, Clock::time_point> m_writeErrorsLogged;
  Clock::time_point m_nextStats;
  Clock::time_point m_nextRetry;
  SpinWindow m_spin;
  NetworkInput m_network;
  std::unique_ptr<GroupMemberships> m_groups;
  RefusalLog m_refusals;
  ReturnPath* m_return = nullptr;
  net::Address m_lastSender;  // of the latest datagram taken: where --reply answers go
  bool m_broadcast = false;

  Options m_options;
  ConverterLibrary* m_converter = nullptr;
  Reloader m_reloader;
  ServiceNotifier m_notifier;
  Trace m_trace{{}, 0};
  ForwardingPass* m_pass = nullptr;
  bool m_reloadAsked = false;
  bool m_metricsFailing = false;
  std::int64_t m_startTime = 0;         // seconds since 1970
  Clock::time_point m_nextServiceNote;  // the next status line and metrics file
  void (*m_relaying)() = nullptr;
};

}  // namespace qv::relay
