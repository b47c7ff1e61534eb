// One measured run: a fresh raw pseudo-terminal, the relay started on a free port, warm-ups until
// it passes datagrams on, then a paced run read back and timed, and the relay stopped and reaped.
// Or the same start, then a while without traffic, over which the relay's CPU time is measured.
#pragma once

#include <cstdint>
#include <string>

#include "bench/relays.h"

namespace qv::bench {

struct RunPoint {
  std::size_t size = 64;    // bytes per datagram
  std::uint32_t rate = 0;   // offered datagrams per second; 0: all at once, unpaced
  std::uint32_t count = 0;  // datagrams sent
  int repeat = 0;
};

struct RunResult {
  std::string relay;
  RunPoint point;
  std::uint32_t sent = 0;
  std::uint32_t delivered = 0;
  std::uint32_t duplicates = 0;
  std::uint64_t strayBytes = 0;
  double sentRate = 0;  // datagrams per second the sender achieved
  double p50Us = 0;
  double p99Us = 0;
  double cpuPercent = 0;        // the relay's CPU time over the run, up to the last delivery
  double cpuUsPerDatagram = 0;  // the same CPU time per delivered datagram
  std::string error;            // empty when the run went through

  double DeliveredPercent() const { return point.count == 0 ? 0 : 100.0 * delivered / point.count; }
};

struct RunOptions {
  // When set, perf stat counts the relay's syscalls, context switches and CPU over the run into
  // a file named after the run there.
  std::string perfDirectory;
  // When set, perf record samples the relay's call stacks over the run into a file named after
  // the run there (".data"), for perf report.
  std::string profileDirectory;
};

RunResult RunRelay(const Relay& relay, const RunPoint& point, const RunOptions& options);

// A relay left without traffic once it has passed datagrams on.
struct IdleResult {
  std::string relay;
  double seconds = 0;     // the window measured
  double cpuPercent = 0;  // the relay's CPU time over that window, in % of one core
  std::string error;      // empty when the measure went through
};

IdleResult MeasureIdle(const Relay& relay, double seconds);

}  // namespace qv::bench
