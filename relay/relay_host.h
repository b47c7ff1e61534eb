// The forwarding loop's host in a program without a window: it waits for datagrams, requests
// from outside and its timers instead of pumping messages, logs what the dialog would show, keeps
// the counters, and takes a line that went away back once it returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/forwarding_loop.h"
#include "platform/line.h"

namespace qv::relay {

struct Counters {
  std::uint64_t received = 0;
  std::uint64_t receivedBytes = 0;
  std::uint64_t written = 0;
  std::uint64_t writtenBytes = 0;
  std::uint64_t notSent = 0;        // refused by the line or the converter
  std::uint64_t dropped = 0;        // arrived while the line was away
  std::uint64_t systemDropped = 0;  // dropped by the system before they were received
};

// "received D datagrams (B bytes), written D (B bytes), not sent D, dropped D,
// dropped by the system D (receive buffer full)"
std::string FormatCounters(const Counters& counters);

class RelayHost final : public LoopHost {
 public:
  // The device: a path, or empty for the COM number's. wakeHandle: what signals::Install gave.
  RelayHost(std::string devicePath, std::optional<line::Settings> line, unsigned statsSeconds,
            std::intptr_t wakeHandle);

  // Told once the socket and the line are open and the line's settings applied.
  void OnRelaying(void (*note)()) { m_relaying = note; }
  // Relays what the settings say until stopped, or until it cannot run on.
  void Run(std::uint32_t comPort, LoopSettings settings);
  // After the run: 0 when it stopped on request, otherwise why it could not run on.
  int ExitCode() const { return m_exitCode; }
  bool Relayed() const { return m_device != nullptr; }
  const Counters& GetCounters() const { return m_counters; }

  std::optional<LoopSettings> ReadSettings() override { return m_settings; }
  void PumpMessage() override;
  void StartFailed(const StartFailure& failure) override;
  void LoopStarted(CUdpReceiver& receiver, comdev::Device& device) override;
  void Passed(const PassResult& result) override;
  void Idle() override;
  void SystemDropped(std::uint32_t count) override { m_counters.systemDropped += count; }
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
  int WaitMs() const;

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
  Clock::time_point m_nextStats;
  Clock::time_point m_nextRetry;
  void (*m_relaying)() = nullptr;
};

}  // namespace qv::relay
