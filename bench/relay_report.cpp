/*
 * Turns the results of a benchmark run into markdown tables, sentences on aims met or missed, and
 * a CSV file. For the paced and burst tables, repeats are grouped by size, rate and relay and
 * reduced to medians over the runs without an error, in an ordered map that also fixes the order
 * of the rows. The paced table is followed by sentences counting the points at which one relay
 * held its own against another of the same run; a point where either has nothing to compare is
 * left out of the count. The top-rate table works on single runs instead, and needs them in the
 * order they were made, lowest rate first.
 */
#include "bench/relay_report.h"

#include "bench/relays.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace qv::bench {
namespace {

// The lowest and highest of one measure over the repeats of a point.
struct Spread {
  double low = 0;
  double high = 0;
};

// The median of each measure over the repeats of a point, and the spread of some.
struct PointSummary {
  // The medians and spreads rest on the repeats that ended without an error. They stay 0 when
  // there were none, so ask WentThrough() before comparing them: a p50 of 0 would otherwise pass
  // for the best latency.
  double deliveredPercent = 0;
  double p50Us = 0;
  double p99Us = 0;
  double cpuPercent = 0;
  double cpuUsPerDatagram = 0;
  Spread delivered;
  Spread p50;
  Spread p99;
  // Counts the failed repeats too: the medians rest on runs - failed values.
  int runs = 0;
  int failed = 0;
};

using PointKey = std::tuple<std::size_t, std::uint32_t, std::string>;  // size, rate, relay

// Takes a copy because it sorts. An even number of values gives the mean of the middle two: 1, 2,
// 4 and 10 give 3. No values give 0, which also keeps middle - 1 from wrapping below zero.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Groups first and reduces afterwards, so the repeats of a point need not be adjacent in runs: the
// relays take turns, which scatters them. The datagram count is not part of the key, so runs that
// differ only in that are summarized as one point.
std::map<PointKey, PointSummary> Summarize(const std::vector<RunResult>& runs) {
  // The pointers lead into the caller's vector and are used only within this call; the summaries
  // hold plain copies of the numbers.
  std::map<PointKey, std::vector<const RunResult*>> byPoint;
  for (const RunResult& run : runs) {
    byPoint[{run.point.size, run.point.rate, run.relay}].push_back(&run);
  }
  std::map<PointKey, PointSummary> summaries;
  for (const auto& [key, group] : byPoint) {
    PointSummary& summary = summaries[key];
    const auto values = [&](const std::function<double(const RunResult&)>& measure) {
      std::vector<double> found;
      for (const RunResult* run : group) {
        // A failed repeat is left out of every measure, so a relay that broke off does not drag
        // the medians down; it shows in the failed count instead.
        if (run->error.empty()) found.push_back(measure(*run));
      }
      return found;
    };
    const auto median = [&](const std::function<double(const RunResult&)>& measure) {
      return Median(values(measure));
    };
    const auto spread = [&](const std::function<double(const RunResult&)>& measure) {
      const std::vector<double> found = values(measure);
      // minmax_element on an empty range returns its end, which must not be dereferenced.
      if (found.empty()) return Spread{};
      const auto [low, high] = std::minmax_element(found.begin(), found.end());
      // Copies the values out, since low and high are iterators into found, which ends with this
      // call.
      return Spread{*low, *high};
    };
    const auto delivered = [](const RunResult& r) { return r.DeliveredPercent(); };
    const auto p50 = [](const RunResult& r) { return r.p50Us; };
    const auto p99 = [](const RunResult& r) { return r.p99Us; };
    summary.deliveredPercent = median(delivered);
    summary.p50Us = median(p50);
    summary.p99Us = median(p99);
    summary.delivered = spread(delivered);
    summary.p50 = spread(p50);
    summary.p99 = spread(p99);
    summary.cpuPercent = median([](const RunResult& r) { return r.cpuPercent; });
    summary.cpuUsPerDatagram = median([](const RunResult& r) { return r.cpuUsPerDatagram; });
    summary.runs = static_cast<int>(group.size());
    summary.failed = static_cast<int>(std::count_if(
        group.begin(), group.end(), [](const RunResult* r) { return !r->error.empty(); }));
  }
  return summaries;
}

// The format must take exactly one double. Text longer than 31 characters is cut off rather than
// written past the array.
std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "x1.23" for a ratio to socat's value, "-" where it cannot be told.
std::string Ratio(double value, double socat) {
  // A value of 150 against 100 gives "x1.50"; a socat value of 0 gives "-" instead of a division
  // by zero.
  return socat > 0 ? Format("x%.2f", value / socat) : "-";
}

// "98.1-100.0"
std::string Range(const char* format, Spread spread) {
  return Format(format, spread.low) + "-" + Format(format, spread.high);
}

// Our relays, and the established ones they are set against.
bool IsOurs(const std::string& relay) {
  // Matches by prefix, so that variants such as "relay-spin" with a number count as well. A
  // variant given a name with another start is left out of the aims.
  return relay.starts_with("relay") || relay.starts_with("engine") || relay.starts_with("program");
}
// BestPeer() looks these up as exact relay names. Their order matters in a full tie, where the
// first one stays the best.
constexpr const char* kPeers[] = {"socat", "ser2net"};
// A peer that delivers less than this is no yardstick: the latency of the datagrams it did pass on
// says little once it drops many.
constexpr double kPeerDeliveredPercent = 99.0;

// One good repeat is enough: 5 runs with 4 failed still count as gone through, on the median of a
// single value.
bool WentThrough(const PointSummary& summary) { return summary.runs > summary.failed; }

// The peer that delivered the most at a point, the lower median latency between equals; null
// when no peer ran there.
const PointSummary* BestPeer(const std::map<PointKey, PointSummary>& summaries, std::size_t size,
                             std::uint32_t rate) {
  // Points into summaries, so the result is valid only as long as that map is.
  const PointSummary* best = nullptr;
  for (const char* peer : kPeers) {
    const auto found = summaries.find({size, rate, peer});
    // A peer whose repeats all failed has medians of 0 and must not be taken, or it would become
    // the best where the other peer is absent.
    if (found == summaries.end() || !WentThrough(found->second)) continue;
    const PointSummary& candidate = found->second;
    // With both at 99.50 %, a p50 of 70 us beats one of 80 us; with 99.60 % against 99.50 %,
    // latency is not looked at.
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
  // Collected in the map's order, by size, then rate, then name, and each name once, so the
  // sentences come out in the same order for the same set of points.
  std::vector<std::string> ourRelays;
  for (const auto& [key, summary] : summaries) {
    const std::string& relay = std::get<2>(key);
    if (IsOurs(relay) && std::find(ourRelays.begin(), ourRelays.end(), relay) == ourRelays.end())
      ourRelays.push_back(relay);
  }
  for (const std::string& ours : ourRelays) {
    int points = 0;
    std::vector<std::string> missed;
    for (const auto& [key, summary] : summaries) {
      const auto& [size, rate, relay] = key;
      if (relay != ours || !WentThrough(summary)) continue;
      const PointSummary* best = BestPeer(summaries, size, rate);
      // Such a point enters neither count: the relay gets no credit and no blame where there is no
      // good peer to compare with.
      if (best == nullptr || best->deliveredPercent < kPeerDeliveredPercent) continue;
      ++points;
      // There is no tolerance here: 99.98 % against 100.00 % is a miss even at half the latency. A
      // tie in both counts as reached.
      if (summary.deliveredPercent < best->deliveredPercent || summary.p50Us > best->p50Us)
        missed.push_back(std::to_string(size) + " B at " + std::to_string(rate) + "/s");
    }
    // Says nothing about a relay that could not be judged, rather than "0 of the 0 points".
    if (points == 0) continue;
    out << "\n"
        << ours << ": loss and median latency no higher than the best peer's (socat or "
        << "ser2net) at " << points - static_cast<int>(missed.size()) << " of the " << points
        << " points where that peer delivers at least 99 %";
    for (std::size_t i = 0; i < missed.size(); ++i) {
      out << (i == 0 ? "; not at " : ", ") << missed[i];
    }
    out << ".\n";
  }
}

// What the program's window may cost beside the engine relay, at the points up to these.
constexpr std::size_t kProgramAimSize = 8192;
// The limit is inclusive: 50,000/s is judged, 100,000/s is not.
constexpr std::uint32_t kProgramAimRate = 50'000;
// Subtracted, not multiplied: with the engine at 99.5 % the program needs 98.5 %.
constexpr double kDeliveredSlackPoints = 1.0;
constexpr double kP99OverEngine = 1.5;

// One of the program's aims at one point: met, missed, or not judged there.
enum class Verdict { kMet, kMissed, kNotJudged };

// The text in what continues a sentence that starts with the relay's name and goes on with " at N
// of M points". The judge gets the engine by reference, as a point without it is skipped
// beforehand, but either peer pointer may be null and has to be tested before use.
struct ProgramAim {
  const char* what;
  std::function<Verdict(const PointSummary& program, const PointSummary& engine,
                        const PointSummary* bestPeer, const PointSummary* socat)>
      judge;
};

Verdict Judge(bool met) { return met ? Verdict::kMet : Verdict::kMissed; }

// The aims are written in this order. Their texts spell out the limits in words, so a change to
// one of the constants above needs the same change here.
const ProgramAim kProgramAims[] = {
    {"delivers within 1 percentage point of the engine",
     [](const PointSummary& p, const PointSummary& e, const PointSummary*, const PointSummary*) {
       return Judge(p.deliveredPercent >= e.deliveredPercent - kDeliveredSlackPoints);
     }},
    {"delivers at least as much as the best peer",
     [](const PointSummary& p, const PointSummary&, const PointSummary* best, const PointSummary*) {
       return best == nullptr ? Verdict::kNotJudged
                              : Judge(p.deliveredPercent >= best->deliveredPercent);
     }},
    {"has a p99 at most 1.5 times the engine's",
     [](const PointSummary& p, const PointSummary& e, const PointSummary*, const PointSummary*) {
       // An engine p99 of 200 us allows the program up to 300 us.
       return Judge(p.p99Us <= kP99OverEngine * e.p99Us);
     }},
    {"has a p99 no higher than socat's where socat delivers at least 99 %",
     [](const PointSummary& p, const PointSummary&, const PointSummary*, const PointSummary* s) {
       // The null test has to come first. A socat that loses more than 1 % is not used, as its p99
       // covers only the datagrams that got through.
       return s == nullptr || s->deliveredPercent < kPeerDeliveredPercent
                  ? Verdict::kNotJudged
                  : Judge(p.p99Us <= s->p99Us);
     }},
    {"has a p50 no higher than socat's",
     [](const PointSummary& p, const PointSummary&, const PointSummary*, const PointSummary* s) {
       // Unlike the p99 aim, this one is judged however much socat delivered.
       return s == nullptr ? Verdict::kNotJudged : Judge(p.p50Us <= s->p50Us);
     }},
};

// For each program relay, each aim against the engine relay and the peers of the same run, at
// the points up to 8192 bytes and 50000/s (medians over the repeats).
void WriteProgramAims(const std::map<PointKey, PointSummary>& summaries, std::ostream& out) {
  // Gives null both for a relay that did not run at the point and for one whose repeats all
  // failed, so the callers need only one test.
  const auto find = [&](std::size_t size, std::uint32_t rate,
                        const char* relay) -> const PointSummary* {
    const auto found = summaries.find({size, rate, relay});
    return found != summaries.end() && WentThrough(found->second) ? &found->second : nullptr;
  };
  std::vector<std::string> programs;
  for (const auto& [key, summary] : summaries) {
    const std::string& relay = std::get<2>(key);
    if (relay.starts_with("program") &&
        std::find(programs.begin(), programs.end(), relay) == programs.end())
      programs.push_back(relay);
  }
  for (const std::string& program : programs) {
    for (const ProgramAim& aim : kProgramAims) {
      int points = 0;
      std::vector<std::string> missed;
      for (const auto& [key, summary] : summaries) {
        const auto& [size, rate, relay] = key;
        if (relay != program || !WentThrough(summary) || size > kProgramAimSize ||
            rate > kProgramAimRate || rate == 0)
          continue;
        const PointSummary* engine = find(size, rate, "engine");
        // Without the engine relay none of the aims is judged at this point, not even those that
        // look only at the peers. The name must be exactly "engine"; an engine variant does not
        // stand in for it.
        if (engine == nullptr) continue;
        const Verdict verdict =
            aim.judge(summary, *engine, BestPeer(summaries, size, rate), find(size, rate, "socat"));
        // Has to come before the count, so that a point not judged does not pass for one that was
        // met.
        if (verdict == Verdict::kNotJudged) continue;
        ++points;
        if (verdict == Verdict::kMissed)
          missed.push_back(std::to_string(size) + " B at " + std::to_string(rate) + "/s");
      }
      if (points == 0) continue;
      out << "\n"
          << program << " " << aim.what << " at " << points - static_cast<int>(missed.size())
          << " of " << points << " points";
      for (std::size_t i = 0; i < missed.size(); ++i)
        out << (i == 0 ? "; not at " : ", ") << missed[i];
      out << ".\n";
    }
  }
}

// The headless relay's aims, each against one other relay of the same run at the same point.
constexpr std::uint32_t kRelayLatencyAimRate = 20'000;
constexpr double kLatencyOverMinimal = 1.2;
// WriteIdleMarkdown() compares with this, but its column heading states the 0.5 as text; the two
// must be changed together.
constexpr double kIdleAimPercent = 0.5;

// Simpler than ProgramAim: there is one reference, looked up by exact name, and met is called only
// when both relays went through, so it needs no verdict for "not judged".
struct RelayAim {
  const char* what;
  const char* reference;      // the relay it is set against
  std::uint32_t highestRate;  // judged at the points up to this rate; 0: at every point
  std::function<bool(const PointSummary& relay, const PointSummary& reference)> met;
};

// The latency aims stop at 20,000/s; delivery and CPU are compared at every paced point. The
// limits stand in the texts as well as in the constants.
const RelayAim kRelayAims[] = {
    {"has a p50 at most 1.2 times the minimal relay's", "minimal", kRelayLatencyAimRate,
     [](const PointSummary& r, const PointSummary& m) {
       return r.p50Us <= kLatencyOverMinimal * m.p50Us;
     }},
    {"has a p99 at most 1.2 times the minimal relay's", "minimal", kRelayLatencyAimRate,
     [](const PointSummary& r, const PointSummary& m) {
       return r.p99Us <= kLatencyOverMinimal * m.p99Us;
     }},
    {"delivers at least as much as the engine relay", "engine", 0,
     [](const PointSummary& r, const PointSummary& e) {
       return r.deliveredPercent >= e.deliveredPercent;
     }},
    {"takes less CPU per datagram than socat", "socat", 0,
     [](const PointSummary& r, const PointSummary& s) {
       // Strictly less: equal CPU per datagram is a miss, whereas the latency and delivery aims
       // accept a tie.
       return r.cpuUsPerDatagram < s.cpuUsPerDatagram;
     }},
    {"takes less CPU per datagram than ser2net", "ser2net", 0,
     [](const PointSummary& r, const PointSummary& s) {
       return r.cpuUsPerDatagram < s.cpuUsPerDatagram;
     }},
};

// The spinning relay's aims, judged where the datagrams come closer together than its window.
constexpr double kSpinP50OverPeers = 0.8;
// A floor p50 of 40 us allows 46 us.
constexpr double kSpinP50OverFloor = 1.15;

// The rate limit is 0 throughout because the points are picked by the judged() that
// WriteSpinAims() passes, which depends on the relay's own window.
const RelayAim kSpinAims[] = {
    {"has a p50 at most 0.8 times socat's", "socat", 0,
     [](const PointSummary& r, const PointSummary& s) {
       return r.p50Us <= kSpinP50OverPeers * s.p50Us;
     }},
    {"has a p50 at most 0.8 times ser2net's", "ser2net", 0,
     [](const PointSummary& r, const PointSummary& s) {
       return r.p50Us <= kSpinP50OverPeers * s.p50Us;
     }},
    {"has a p50 at most 1.15 times the spinning floor's", "floor", 0,
     [](const PointSummary& r, const PointSummary& f) {
       return r.p50Us <= kSpinP50OverFloor * f.p50Us;
     }},
    {"has a p99 no higher than socat's", "socat", 0,
     [](const PointSummary& r, const PointSummary& s) { return r.p99Us <= s.p99Us; }},
};

// For each relay that chosen() takes, each aim at the paced points that judged() takes where it
// and the relay it is set against went through (medians over the repeats).
void WriteAimsOf(const std::map<PointKey, PointSummary>& summaries, std::span<const RelayAim> aims,
                 const std::function<bool(const std::string& relay)>& chosen,
                 const std::function<bool(const std::string& relay, std::uint32_t rate)>& judged,
                 std::ostream& out) {
  std::vector<std::string> relays;
  for (const auto& [key, summary] : summaries) {
    const std::string& relay = std::get<2>(key);
    if (chosen(relay) && std::find(relays.begin(), relays.end(), relay) == relays.end())
      relays.push_back(relay);
  }
  for (const std::string& ours : relays) {
    for (const RelayAim& aim : aims) {
      int points = 0;
      std::vector<std::string> missed;
      for (const auto& [key, summary] : summaries) {
        // Rate 0, a burst, is dropped before judged() is called, so that judged() may divide by
        // the rate.
        const auto& [size, rate, relay] = key;
        if (relay != ours || !WentThrough(summary) || rate == 0 || !judged(relay, rate) ||
            (aim.highestRate != 0 && rate > aim.highestRate))
          continue;
        const auto reference = summaries.find({size, rate, aim.reference});
        if (reference == summaries.end() || !WentThrough(reference->second)) continue;
        // Counted only once both sides are known to have results, so the number of points can
        // differ between the aims of one relay, for instance where socat failed and ser2net did
        // not.
        ++points;
        if (!aim.met(summary, reference->second))
          missed.push_back(std::to_string(size) + " B at " + std::to_string(rate) + "/s");
      }
      if (points == 0) continue;
      out << "\n"
          << ours << " " << aim.what << " at " << points - static_cast<int>(missed.size()) << " of "
          << points << " points";
      for (std::size_t i = 0; i < missed.size(); ++i)
        out << (i == 0 ? "; not at " : ", ") << missed[i];
      out << ".\n";
    }
  }
}

// The prefix takes in the spinning relays too, so they are held to these aims as well as to those
// of WriteSpinAims().
void WriteRelayAims(const std::map<PointKey, PointSummary>& summaries, std::ostream& out) {
  WriteAimsOf(
      summaries, kRelayAims, [](const std::string& relay) { return relay.starts_with("relay"); },
      [](const std::string&, std::uint32_t) { return true; }, out);
}

// Judged where the gap between two datagrams is shorter than the window.
void WriteSpinAims(const std::map<PointKey, PointSummary>& summaries, std::ostream& out) {
  WriteAimsOf(
      summaries, kSpinAims, [](const std::string& relay) { return SpinOfRelay(relay) > 0; },
      [](const std::string& relay, std::uint32_t rate) {
        // 1e6 / rate is the gap in microseconds: 20,000/s gives 50 us, which is judged for a
        // window of 100 us but not for one of exactly 50 us.
        return 1e6 / rate < static_cast<double>(SpinOfRelay(relay));
      },
      out);
}

}  // namespace

// A failed measurement keeps its row, with the error in the last column in place of the verdict.
// The verdict uses the unrounded figure: 0.4996 prints as 0.500 and still says "yes".
void WriteIdleMarkdown(const std::vector<IdleResult>& idle, std::ostream& out) {
  out << "| relay | idle for s | CPU % of a core | under 0.5 % |\n|---|---:|---:|---|\n";
  for (const IdleResult& result : idle) {
    out << "| " << result.relay << " | ";
    if (!result.error.empty()) {
      out << "- | - | " << result.error << " |\n";
      continue;
    }
    out << Format("%.1f", result.seconds) << " | " << Format("%.3f", result.cpuPercent) << " | "
        << (result.cpuPercent < kIdleAimPercent ? "yes" : "no") << " |\n";
  }
}

// Writes single runs, not medians, and keeps the failed ones, so the summaries can be worked out
// again from it. The values below must stay in the order of this heading.
void WriteCsv(const std::vector<RunResult>& runs, std::ostream& out) {
  out << "relay,size,rate,repeat,count,sent,sent_rate,delivered,delivered_pct,p50_us,p99_us,"
         "cpu_pct,cpu_us_per_dgram,duplicates,stray_bytes,error\n";
  for (const RunResult& r : runs) {
    out << r.relay << ',' << r.point.size << ',' << r.point.rate << ',' << r.point.repeat << ','
        << r.point.count << ',' << r.sent << ',' << Format("%.0f", r.sentRate) << ',' << r.delivered
        << ',' << Format("%.3f", r.DeliveredPercent()) << ',' << Format("%.1f", r.p50Us) << ','
        << Format("%.1f", r.p99Us) << ',' << Format("%.1f", r.cpuPercent) << ','
        << Format("%.2f", r.cpuUsPerDatagram) << ',' << r.duplicates << ',' << r.strayBytes << ','
        << r.error << '\n';
  }
}

// The map's key order puts the relays of one size and rate in adjacent rows, sorted by name. A
// point where all repeats failed still gets a row, with zeros for its medians and a failed count
// equal to its runs.
void WriteMarkdown(const std::vector<RunResult>& runs, std::ostream& out) {
  const std::map<PointKey, PointSummary> summaries = Summarize(runs);
  out << "| size B | offered/s | relay | delivered % | p50 us | p99 us | CPU % | CPU us/dgram "
         "| p50 vs socat | p99 vs socat | delivered % range | p99 us range | runs (failed) |\n"
      << "|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const auto& [key, summary] : summaries) {
    const auto& [size, rate, relay] = key;
    // Looked up anew for each row, as the ratios hold only against socat at the same size and
    // rate. Socat's own row is compared with itself.
    const auto socat = summaries.find({size, rate, "socat"});
    const bool hasSocat = socat != summaries.end() && WentThrough(socat->second);
    out << "| " << size << " | " << rate << " | " << relay << " | "
        << Format("%.2f", summary.deliveredPercent) << " | " << Format("%.0f", summary.p50Us)
        << " | " << Format("%.0f", summary.p99Us) << " | " << Format("%.0f", summary.cpuPercent)
        << " | " << Format("%.2f", summary.cpuUsPerDatagram) << " | "
        << (hasSocat ? Ratio(summary.p50Us, socat->second.p50Us) : "-") << " | "
        << (hasSocat ? Ratio(summary.p99Us, socat->second.p99Us) : "-") << " | "
        << Range("%.1f", summary.delivered) << " | " << Range("%.0f", summary.p99) << " | "
        << summary.runs << " (" << summary.failed << ") |\n";
  }
  WriteAim(summaries, out);
  WriteProgramAims(summaries, out);
  WriteRelayAims(summaries, out);
  WriteSpinAims(summaries, out);
}

void WriteBurstMarkdown(const std::vector<RunResult>& runs, std::ostream& out) {
  const std::map<PointKey, PointSummary> summaries = Summarize(runs);
  // The summaries do not carry the datagram count, so it is kept beside them. The last run at a
  // size and rate sets it, which is right as long as two points with the same size and rate do not
  // differ in count.
  std::map<std::pair<std::size_t, std::uint32_t>, std::uint32_t> counts;
  for (const RunResult& run : runs) counts[{run.point.size, run.point.rate}] = run.point.count;
  out << "| size B | offered/s | datagrams | relay | delivered % | lowest-highest | p50 us | "
         "p99 us | p99 lowest-highest | runs (failed) |\n"
      << "|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|\n";
  for (const auto& [key, summary] : summaries) {
    const auto& [size, rate, relay] = key;
    out << "| " << size << " | " << (rate == 0 ? std::string("burst") : std::to_string(rate))
        << " | " << counts[{size, rate}] << " | " << relay << " | "
        << Format("%.1f", summary.deliveredPercent) << " | " << Range("%.1f", summary.delivered)
        << " | " << Format("%.0f", summary.p50Us) << " | " << Format("%.0f", summary.p99Us) << " | "
        << Range("%.0f", summary.p99) << " | " << summary.runs << " (" << summary.failed << ") |\n";
  }
}

}  // namespace qv::bench

namespace qv::bench {
namespace {

// The top-rate aim: at least this many times each peer's highest loss-free rate.
constexpr double kTopRateOverPeers = 1.5;

// One relay at one size over the ladder: the highest rung it took loss-free, and the first it
// did not.
struct Climb {
  // Both pointers lead into the vector given to Climbs(), which must stay alive and unchanged
  // while they are used. Null here: it took no rung.
  const RunResult* top = nullptr;
  const RunResult* fell = nullptr;  // null: it took every rung offered
};

// Relies on runs being in ascending rate for each relay and size, since the last loss-free run
// seen becomes the top. Runs of different relays may be mixed.
std::map<std::pair<std::size_t, std::string>, Climb> Climbs(const std::vector<RunResult>& runs) {
  std::map<std::pair<std::size_t, std::string>, Climb> climbs;
  for (const RunResult& run : runs) {
    Climb& climb = climbs[{run.point.size, run.relay}];
    // Whatever follows the first loss is ignored: with 20,000 taken, 50,000 lost and 100,000
    // taken, the top stays 20,000.
    if (climb.fell != nullptr) continue;
    if (IsLossFree(run)) {
      climb.top = &run;
    } else {
      climb.fell = &run;
    }
  }
  return climbs;
}

// The 0 for no top means there is nothing to divide by; callers test a peer for it before forming
// a ratio.
std::uint32_t TopRate(const Climb& climb) { return climb.top ? climb.top->point.rate : 0; }

}  // namespace

// An error counts as a loss even at 100 % delivered. The run loop uses this same test to stop a
// relay's climb, so the table and the ladder agree on where it fell.
bool IsLossFree(const RunResult& run) {
  return run.error.empty() && run.DeliveredPercent() >= kLossFreePercent;
}

void WriteTopRateMarkdown(const std::vector<RunResult>& runs, std::ostream& out) {
  const auto climbs = Climbs(runs);
  out << "| size B | relay | top loss-free rate/s | sent there/s | next rung/s: delivered % | "
         "vs socat | vs ser2net | at least 1.5 x both |\n"
      << "|---:|---|---:|---:|---:|---:|---:|---|\n";
  for (const auto& [key, climb] : climbs) {
    const auto& [size, relay] = key;
    // Null when the peer has no run at this size; a peer that ran but took no rung gives a Climb
    // without a top.
    const auto peer = [&](const char* name) -> const Climb* {
      const auto found = climbs.find({size, name});
      return found == climbs.end() ? nullptr : &found->second;
    };
    const Climb* socat = peer("socat");
    const Climb* ser2net = peer("ser2net");
    const auto versus = [&](const Climb* other) {
      // A top of 50,000 against 20,000 gives "x2.50". A relay without a top gets "x0.00", while a
      // peer without one gives "-".
      return other && TopRate(*other) > 0
                 ? Format("x%.2f", static_cast<double>(TopRate(climb)) / TopRate(*other))
                 : std::string("-");
    };
    // Both peers need a top of their own: 1.5 times 0 is 0, which even a relay that took no rung
    // would reach. With peers at 50,000 and 20,000 the relay needs 75,000; reaching it exactly is
    // enough.
    const bool met = socat && ser2net && TopRate(*socat) > 0 && TopRate(*ser2net) > 0 &&
                     TopRate(climb) >= kTopRateOverPeers * TopRate(*socat) &&
                     TopRate(climb) >= kTopRateOverPeers * TopRate(*ser2net);
    // "or more" marks a relay that lost at no rung offered, so its true top may lie higher. In
    // that case the next-rung column shows "-".
    out << "| " << size << " | " << relay << " | "
        << (climb.top ? std::to_string(TopRate(climb)) + (climb.fell ? "" : " or more")
                      : std::string("none"))
        << " | " << (climb.top ? Format("%.0f", climb.top->sentRate) : std::string("-")) << " | "
        << (climb.fell ? std::to_string(climb.fell->point.rate) + ": " +
                             Format("%.2f", climb.fell->DeliveredPercent()) +
                             (climb.fell->error.empty() ? "" : " (" + climb.fell->error + ")")
                       : std::string("-"))
        << " | " << versus(socat) << " | " << versus(ser2net) << " | "
        << (relay == "socat" || relay == "ser2net" ? "-" : (met ? "yes" : "no")) << " |\n";
  }
}

}  // namespace qv::bench
