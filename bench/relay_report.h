// The results of the relay runs as a CSV file (every run) and a markdown table (the median of the
// repeats at each point, with the engine and the others set against socat).
#pragma once

#include <ostream>
#include <vector>

#include "bench/relay_run.h"

namespace qv::bench {

void WriteCsv(const std::vector<RunResult>& runs, std::ostream& out);
// Every point and relay, and how our relays stand against the peers, the program against the
// engine relay and the headless relay against the minimal relay, the engine and the peers.
void WriteMarkdown(const std::vector<RunResult>& runs, std::ostream& out);
// The relays' CPU while idle, with the aim of staying under half a percent of one core.
void WriteIdleMarkdown(const std::vector<IdleResult>& idle, std::ostream& out);
// A run that delivered at least this share of what was offered, without an error.
inline constexpr double kLossFreePercent = 99.9;
bool IsLossFree(const RunResult& run);
// The top-rate run: each relay's highest loss-free rate at each size, set against socat's and
// ser2net's, with the aim of at least 1.5 times theirs.
void WriteTopRateMarkdown(const std::vector<RunResult>& runs, std::ostream& out);
// Bursts and overloads: delivery and latency of each relay, with their spread over the repeats.
void WriteBurstMarkdown(const std::vector<RunResult>& runs, std::ostream& out);

}  // namespace qv::bench
