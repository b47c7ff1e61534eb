#include "bench/relay_run.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/frame.h"
#include "bench/frame_pty.h"
#include "bench/frame_sender.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_sender.h"

namespace qv::bench {
namespace {

using qv::test::ChildProcess;

using std::chrono::milliseconds;

constexpr int kWarmUpTries = 500;  // 10 ms apart: 5 s for a relay to come up
constexpr milliseconds kWarmUpGap{10};
constexpr milliseconds kSettle{50};  // for the last warm-ups to come through
constexpr milliseconds kPoll{2};
constexpr std::int64_t kQuietNs = 200'000'000;  // no delivery this long after sending: done
// A run gives up at twice its planned time plus this.
constexpr std::int64_t kGraceNs = 5'000'000'000;
// A wrapper's relay (the program on a desktop of its own) takes a second or two to come up on
// an idle machine, and ends its relay cleanly before it ends itself.
constexpr std::chrono::seconds kAnnounceTimeout{90};
constexpr std::chrono::seconds kStopGrace{30};
constexpr std::string_view kReady = "ready ";
// An idle relay is measured from a second after its last warm-up came through.
constexpr std::size_t kIdleFrameSize = 64;
constexpr milliseconds kIdleSettle{1000};

void Sleep(milliseconds duration) { std::this_thread::sleep_for(duration); }

// The relay's process: the child itself, or the one a wrapper names once its relay is up;
// nothing when the wrapper ended or said nothing in time.
std::optional<pid_t> RelayPid(ChildProcess& child, const RelayLaunch& launch) {
  if (!launch.announcesPid) return child.Pid();
  const std::optional<std::string> line = child.ReadLine(kAnnounceTimeout);
  if (!line || !line->starts_with(kReady)) return std::nullopt;
  try {
    return static_cast<pid_t>(std::stol(line->substr(kReady.size())));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Sends warm-ups until one comes out of the pseudo-terminal; false when none did or the relay
// ended.
bool WaitUntilRelaying(FrameSender& sender, FramePty& pty, ChildProcess& relay) {
  for (int i = 0; i < kWarmUpTries; ++i) {
    if (relay.HasExited()) return false;
    sender.SendWarmUp(static_cast<std::uint32_t>(i));
    Sleep(kWarmUpGap);
    if (pty.WarmUps() > 0) {
      Sleep(kSettle);
      return true;
    }
  }
  return false;
}

std::string RunFileName(const RunResult& run) {
  return run.relay + "-" + std::to_string(run.point.size) + "-" + std::to_string(run.point.rate) +
         "-" + std::to_string(run.point.repeat);
}

// The first field of a thread's schedstat is its time on a CPU in nanoseconds.
std::int64_t ProcessCpuNs(pid_t pid) {
  std::int64_t total = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    std::int64_t onCpu = 0;
    if (stat >> onCpu) total += onCpu;
  }
  return total;
}

std::unique_ptr<ChildProcess> StartPerf(const std::vector<std::string>& arguments) {
  auto perf = std::make_unique<ChildProcess>(arguments);
  Sleep(milliseconds(200));  // until it has attached
  return perf;
}

// perf stat and perf record, as the options ask, attached to the relay for the measured run.
std::vector<std::unique_ptr<ChildProcess>> StartPerfs(const RunOptions& options,
                                                      const RunResult& run, pid_t relay) {
  std::vector<std::unique_ptr<ChildProcess>> perfs;
  const std::string pid = std::to_string(relay);
  if (!options.perfDirectory.empty()) {
    perfs.push_back(
        StartPerf({"perf", "stat", "-e", "task-clock,context-switches,raw_syscalls:sys_enter", "-p",
                   pid, "-o", options.perfDirectory + "/" + RunFileName(run) + ".txt"}));
  }
  if (!options.profileDirectory.empty()) {
    // DWARF unwinding: Qt and the C library are built without frame pointers.
    perfs.push_back(
        StartPerf({"perf", "record", "-q", "--call-graph", "dwarf,16384", "-F", "999", "-p", pid,
                   "-o", options.profileDirectory + "/" + RunFileName(run) + ".data"}));
  }
  return perfs;
}

// Sends the paced run on its own thread while this one watches the deliveries and samples the
// relay's CPU time, keeping the sample taken at the last delivery seen.
void Measure(FrameSender& sender, FramePty& pty, ChildProcess& relay, pid_t relayPid,
             RunResult& run) {
  const RunPoint& point = run.point;
  std::atomic<bool> sending{true};
  SendReport report;
  const std::int64_t startCpu = ProcessCpuNs(relayPid);
  const std::int64_t startNs = MonotonicNs();
  std::thread sendThread([&] {
    report = sender.SendPaced(point.count, point.rate);
    sending = false;
  });
  const std::int64_t plannedNs =
      point.rate == 0 ? 0 : static_cast<std::int64_t>(point.count) * 1'000'000'000 / point.rate;
  const std::int64_t deadline = startNs + 2 * plannedNs + kGraceNs;
  std::uint32_t delivered = 0;
  std::int64_t lastNs = startNs;
  std::int64_t lastCpu = startCpu;
  for (;;) {
    Sleep(kPoll);
    const std::int64_t cpu = ProcessCpuNs(relayPid);
    const std::int64_t now = MonotonicNs();
    if (pty.Delivered() != delivered) {
      delivered = pty.Delivered();
      lastNs = now;
      lastCpu = cpu;
    }
    if (delivered == point.count || now > deadline || relay.HasExited()) break;
    if (!sending && now - lastNs > kQuietNs) break;
  }
  sendThread.join();
  run.sent = report.sent;
  const double sendSeconds = static_cast<double>(report.endNs - report.startNs) / 1e9;
  run.sentRate = sendSeconds > 0 ? report.sent / sendSeconds : 0;
  const double windowNs = static_cast<double>(lastNs - startNs);
  if (windowNs > 0) run.cpuPercent = 100.0 * static_cast<double>(lastCpu - startCpu) / windowNs;
  if (delivered > 0) {
    run.cpuUsPerDatagram = static_cast<double>(lastCpu - startCpu) / 1e3 / delivered;
  }
}

// A relay started on a fresh pseudo-terminal and a free port, with a sender of datagrams of one
// size; stopped when it goes.
struct StartedRelay {
  StartedRelay(const Relay& relay, std::size_t size, std::uint32_t count)
      : pty(size, count),
        port(qv::test::FreeUdpPort()),
        launch(relay.launch({port, pty.DevicePath(), work.Path().string()})),
        child(launch.argv, qv::test::ChildOptions()
                               .ExtraEnvironment(launch.environment)
                               .PipeOutput(launch.announcesPid)),
        pid(RelayPid(child, launch)),
        sender(port, size) {}

  // Whether it came up and passed a warm-up on; an error for the run when it did not.
  std::string WhyNotRelaying() {
    if (pid && WaitUntilRelaying(sender, pty, child)) return "";
    return child.HasExited() ? "relay ended at start" : "relay passed nothing on";
  }

  qv::test::TempDir work{"qv-bench-"};
  FramePty pty;
  std::uint16_t port;
  RelayLaunch launch;
  ChildProcess child;
  std::optional<pid_t> pid;
  FrameSender sender;
};

}  // namespace

IdleResult MeasureIdle(const Relay& relay, double seconds) {
  IdleResult idle;
  idle.relay = relay.name;
  try {
    StartedRelay started(relay, kIdleFrameSize, 1);
    idle.error = started.WhyNotRelaying();
    if (idle.error.empty()) {
      Sleep(kIdleSettle);
      const std::int64_t startCpu = ProcessCpuNs(*started.pid);
      const std::int64_t startNs = MonotonicNs();
      Sleep(std::chrono::duration_cast<milliseconds>(std::chrono::duration<double>(seconds)));
      const std::int64_t cpuNs = ProcessCpuNs(*started.pid) - startCpu;
      const std::int64_t windowNs = MonotonicNs() - startNs;
      idle.seconds = static_cast<double>(windowNs) / 1e9;
      idle.cpuPercent = 100.0 * static_cast<double>(cpuNs) / static_cast<double>(windowNs);
      if (started.child.HasExited()) idle.error = "relay ended while idle";
    }
    started.child.Stop(SIGTERM, kStopGrace);
  } catch (const std::exception& failure) {
    idle.error = failure.what();
  }
  return idle;
}

RunResult RunRelay(const Relay& relay, const RunPoint& point, const RunOptions& options) {
  RunResult run;
  run.relay = relay.name;
  run.point = point;
  try {
    StartedRelay started(relay, point.size, point.count);
    run.error = started.WhyNotRelaying();
    if (!run.error.empty()) {
      started.child.Stop(SIGTERM, kStopGrace);
      return run;
    }
    std::vector<std::unique_ptr<ChildProcess>> perfs = StartPerfs(options, run, *started.pid);
    Measure(started.sender, started.pty, started.child, *started.pid, run);
    for (const auto& perf : perfs) perf->Stop(SIGINT, kStopGrace);
    if (started.child.HasExited()) run.error = "relay ended during the run";
    started.child.Stop(SIGTERM, kStopGrace);
    const DeliveryStats stats = started.pty.Finish();
    run.delivered = stats.delivered;
    run.duplicates = stats.duplicates;
    run.strayBytes = stats.strayBytes;
    run.p50Us = static_cast<double>(stats.p50Ns) / 1e3;
    run.p99Us = static_cast<double>(stats.p99Ns) / 1e3;
  } catch (const std::exception& failure) {
    run.error = failure.what();
  }
  return run;
}

}  // namespace qv::bench
