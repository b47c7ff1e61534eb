// The results of the relay runs as a CSV file (every run) and a markdown table (the median of the
// repeats at each point, with the engine and the others set against socat).
#pragma once

#include <ostream>
#include <vector>

#include "bench/relay_run.h"

namespace qv::bench {

void WriteCsv(const std::vector<RunResult>& runs, std::ostream& out);
void WriteMarkdown(const std::vector<RunResult>& runs, std::ostream& out);

}  // namespace qv::bench
