// The relay's counters in the Prometheus text exposition format, as a file that node_exporter's
// textfile collector reads: each metric with its HELP and TYPE lines and a "relay" label, the file
// replaced whole (written beside it, then renamed over it) so that no scrape sees half of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "relay/relay_host.h"

namespace qv::relay {

struct MetricsSample {
  const Counters& counters;
  bool linePresent = false;
  std::int64_t startTime = 0;  // seconds since 1970
};

// The file's text; relay: the label's value, version: the build's.
std::string FormatMetrics(const std::string& relay, const std::string& version,
                          const MetricsSample& sample);
// Writes the text to path through PATH.tmp renamed over it: empty, or why it could not.
std::string WriteMetricsFile(const std::string& path, const std::string& text);

}  // namespace qv::relay
