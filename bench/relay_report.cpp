#include "bench/relay_report.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace qv::bench {
namespace {

// The median of one measure over the repeats of a point.
struct PointSummary {
  double deliveredPercent = 0;
  double p50Us = 0;
  double p99Us = 0;
  double cpuPercent = 0;
  double cpuUsPerDatagram = 0;
  int runs = 0;
  int failed = 0;
};

using PointKey = std::tuple<std::size_t, std::uint32_t, std::string>;  // size, rate, relay

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::map<PointKey, PointSummary> Summarize(const std::vector<RunResult>& runs) {
  std::map<PointKey, std::vector<const RunResult*>> byPoint;
  for (const RunResult& run : runs) {
    byPoint[{run.point.size, run.point.rate, run.relay}].push_back(&run);
  }
  std::map<PointKey, PointSummary> summaries;
  for (const auto& [key, group] : byPoint) {
    PointSummary& summary = summaries[key];
    const auto median = [&](const std::function<double(const RunResult&)>& measure) {
      std::vector<double> values;
      for (const RunResult* run : group) {
        if (run->error.empty()) values.push_back(measure(*run));
      }
      return Median(values);
    };
    summary.deliveredPercent = median([](const RunResult& r) { return r.DeliveredPercent(); });
    summary.p50Us = median([](const RunResult& r) { return r.p50Us; });
    summary.p99Us = median([](const RunResult& r) { return r.p99Us; });
    summary.cpuPercent = median([](const RunResult& r) { return r.cpuPercent; });
    summary.cpuUsPerDatagram = median([](const RunResult& r) { return r.cpuUsPerDatagram; });
    summary.runs = static_cast<int>(group.size());
    summary.failed = static_cast<int>(std::count_if(
        group.begin(), group.end(), [](const RunResult* r) { return !r->error.empty(); }));
  }
  return summaries;
}

std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "x1.23" for a ratio to socat's value, "-" where it cannot be told.
std::string Ratio(double value, double socat) {
  return socat > 0 ? Format("x%.2f", value / socat) : "-";
}

// Our relays, and the established ones they are set against.
constexpr const char* kOurs[] = {"engine", "program"};
constexpr const char* kPeers[] = {"socat", "ser2net"};
constexpr double kPeerDeliveredPercent = 99.0;

bool WentThrough(const PointSummary& summary) { return summary.runs > summary.failed; }

// The peer that delivered the most at a point, the lower median latency between equals; null
// when no peer ran there.
const PointSummary* BestPeer(const std::map<PointKey, PointSummary>& summaries, std::size_t size,
                             std::uint32_t rate) {
  const PointSummary* best = nullptr;
  for (const char* peer : kPeers) {
    const auto found = summaries.find({size, rate, peer});
    if (found == summaries.end() || !WentThrough(found->second)) continue;
    const PointSummary& candidate = found->second;
    if (best == nullptr || candidate.deliveredPercent > best->deliveredPercent ||
        (candidate.deliveredPercent == best->deliveredPercent && candidate.p50Us < best->p50Us))
      best = &candidate;
  }
  return best;
}

// For each of our relays: at how many of the points where the best peer delivers at least 99 %
// it lost no more and had no higher median latency, and where it did not (medians over the
// repeats).
void WriteAim(const std::map<PointKey, PointSummary>& summaries, std::ostream& out) {
  for (const char* ours : kOurs) {
    int points = 0;
    std::vector<std::string> missed;
    for (const auto& [key, summary] : summaries) {
      const auto& [size, rate, relay] = key;
      if (relay != ours || !WentThrough(summary)) continue;
      const PointSummary* best = BestPeer(summaries, size, rate);
      if (best == nullptr || best->deliveredPercent < kPeerDeliveredPercent) continue;
      ++points;
      if (summary.deliveredPercent < best->deliveredPercent || summary.p50Us > best->p50Us)
        missed.push_back(std::to_string(size) + " B at " + std::to_string(rate) + "/s");
    }
    if (points == 0) continue;
    out << "\n" << ours << ": loss and median latency no higher than the best peer's (socat or "
        << "ser2net) at " << points - static_cast<int>(missed.size()) << " of the " << points
        << " points where that peer delivers at least 99 %";
    for (std::size_t i = 0; i < missed.size(); ++i) {
      out << (i == 0 ? "; not at " : ", ") << missed[i];
    }
    out << ".\n";
  }
}

}  // namespace

void WriteCsv(const std::vector<RunResult>& runs, std::ostream& out) {
  out << "relay,size,rate,repeat,count,sent,sent_rate,delivered,delivered_pct,p50_us,p99_us,"
         "cpu_pct,cpu_us_per_dgram,duplicates,stray_bytes,error\n";
  for (const RunResult& r : runs) {
    out << r.relay << ',' << r.point.size << ',' << r.point.rate << ',' << r.point.repeat << ','
        << r.point.count << ',' << r.sent << ',' << Format("%.0f", r.sentRate) << ','
        << r.delivered << ',' << Format("%.3f", r.DeliveredPercent()) << ','
        << Format("%.1f", r.p50Us) << ',' << Format("%.1f", r.p99Us) << ','
        << Format("%.1f", r.cpuPercent) << ',' << Format("%.2f", r.cpuUsPerDatagram) << ','
        << r.duplicates << ',' << r.strayBytes << ',' << r.error << '\n';
  }
}

void WriteMarkdown(const std::vector<RunResult>& runs, std::ostream& out) {
  const std::map<PointKey, PointSummary> summaries = Summarize(runs);
  out << "| size B | offered/s | relay | delivered % | p50 us | p99 us | CPU % | CPU us/dgram "
         "| p50 vs socat | p99 vs socat | runs (failed) |\n"
      << "|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const auto& [key, summary] : summaries) {
    const auto& [size, rate, relay] = key;
    const auto socat = summaries.find({size, rate, "socat"});
    const bool hasSocat = socat != summaries.end() && WentThrough(socat->second);
    out << "| " << size << " | " << rate << " | " << relay << " | "
        << Format("%.2f", summary.deliveredPercent) << " | " << Format("%.0f", summary.p50Us)
        << " | " << Format("%.0f", summary.p99Us) << " | " << Format("%.0f", summary.cpuPercent)
        << " | " << Format("%.2f", summary.cpuUsPerDatagram) << " | "
        << (hasSocat ? Ratio(summary.p50Us, socat->second.p50Us) : "-") << " | "
        << (hasSocat ? Ratio(summary.p99Us, socat->second.p99Us) : "-") << " | " << summary.runs
        << " (" << summary.failed << ") |\n";
  }
  WriteAim(summaries, out);
}

}  // namespace qv::bench
