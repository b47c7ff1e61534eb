// The relay benchmark: datagrams sent to each relay on 127.0.0.1 at a range of sizes and offered
// rates, read back from a raw pseudo-terminal. A markdown table on stdout, every run in a CSV file.
//   qv_relay_bench [--full] [--csv FILE] [--relays engine,program,minimal,socat,ser2net]
//                  [--repeat N] [--seconds S] [--perf DIR] [--profile DIR]
//                  [--engine-variant NAME=PATH]...
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/relay_report.h"
#include "bench/relay_run.h"
#include "bench/relays.h"

namespace qv::bench {
namespace {

constexpr std::uint32_t kMaxCount = 100'000;

struct Options {
  std::vector<std::size_t> sizes{64, 1024};
  std::vector<std::uint32_t> rates{5'000, 10'000, 20'000, 50'000};
  std::vector<std::string> relays{"engine", "program", "minimal", "socat", "ser2net"};
  std::vector<Relay> engineVariants;
  int repeat = 5;
  double seconds = 1.0;
  std::string csvPath;
  RunOptions run;
};

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream stream(text);
  for (std::string item; std::getline(stream, item, ',');) items.push_back(item);
  return items;
}

[[noreturn]] void Usage() {
  std::cerr << "usage: qv_relay_bench [--full] [--csv FILE] [--relays a,b,...] [--repeat N] "
               "[--seconds S] [--perf DIR] [--profile DIR] [--engine-variant NAME=PATH]...\n";
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (arg == "--full") {
      options.sizes = {16, 64, 1024, 8192};
      options.rates = {1'000, 2'000, 5'000, 10'000, 20'000, 50'000, 100'000};
    } else if (arg == "--csv") {
      options.csvPath = value();
    } else if (arg == "--relays") {
      options.relays = SplitList(value());
    } else if (arg == "--repeat") {
      options.repeat = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--seconds") {
      options.seconds = std::clamp(std::atof(value().c_str()), 0.1, 10.0);
    } else if (arg == "--perf") {
      options.run.perfDirectory = value();
    } else if (arg == "--profile") {
      options.run.profileDirectory = value();
    } else if (arg == "--engine-variant") {
      const std::string variant = value();
      const std::size_t equals = variant.find('=');
      if (equals == std::string::npos) Usage();
      options.engineVariants.push_back(
          EngineRelay(variant.substr(0, equals), variant.substr(equals + 1)));
    } else {
      Usage();
    }
  }
  return options;
}

// The 1, 5 and 15 minute load averages: the machine is shared, and the table says how busy it was.
std::string LoadAverage() {
  std::ifstream source("/proc/loadavg");
  std::string one, five, fifteen;
  source >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string ProgramDirectory() {
  std::array<char, PATH_MAX> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  const std::string self(path.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
  return self.substr(0, self.rfind('/'));
}

// The relays asked for that can run here; a note on stderr and in the table for the others.
std::vector<Relay> AvailableRelays(const Options& options, std::ostream& notes) {
  std::vector<Relay> candidates;
  for (const Relay& relay : KnownRelays(ProgramDirectory())) {
    if (std::find(options.relays.begin(), options.relays.end(), relay.name) != options.relays.end())
      candidates.push_back(relay);
  }
  candidates.insert(candidates.end(), options.engineVariants.begin(), options.engineVariants.end());
  std::vector<Relay> chosen;
  for (const Relay& relay : candidates) {
    const std::string whyNot = WhyNotRunnable(relay);
    if (whyNot.empty()) {
      chosen.push_back(relay);
    } else {
      notes << relay.name << ": not run (" << whyNot << ")\n";
    }
  }
  return chosen;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::ostringstream notes;
  const std::vector<Relay> relays = AvailableRelays(options, notes);
  std::cerr << notes.str();
  const std::string loadBefore = LoadAverage();
  std::vector<RunResult> runs;
  // The relays take turns at every point, so the machine's changing load falls on all alike.
  for (const std::size_t size : options.sizes) {
    for (const std::uint32_t rate : options.rates) {
      const auto count = static_cast<std::uint32_t>(
          std::min<double>(kMaxCount, std::max(1.0, rate * options.seconds)));
      for (int repeat = 0; repeat < options.repeat; ++repeat) {
        for (const Relay& relay : relays) {
          RunResult run = RunRelay(relay, {size, rate, count, repeat}, options.run);
          std::fprintf(stderr, "%-8s %5zu B %6u/s #%d: %6.2f%% delivered, p50 %.0f us%s%s\n",
                       relay.name.c_str(), size, rate, repeat, run.DeliveredPercent(), run.p50Us,
                       run.error.empty() ? "" : ", ", run.error.c_str());
          runs.push_back(std::move(run));
        }
      }
    }
  }
  std::cout << "Datagrams per run: the offered rate times " << options.seconds << " s, at most "
            << kMaxCount << "; " << options.repeat << " repeats per point, medians shown; "
            << sysconf(_SC_NPROCESSORS_ONLN) << " CPUs, load average " << loadBefore
            << " before and " << LoadAverage() << " after.\n\n";
  WriteMarkdown(runs, std::cout);
  if (!notes.str().empty()) std::cout << "\n" << notes.str();
  if (!options.csvPath.empty()) {
    std::ofstream csv(options.csvPath);
    WriteCsv(runs, csv);
    if (!csv) {
      std::cerr << "cannot write " << options.csvPath << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace qv::bench

int main(int argc, char** argv) { return qv::bench::Main(argc, argv); }
