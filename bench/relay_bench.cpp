// The relay benchmark: datagrams sent to each relay on 127.0.0.1 at a range of sizes and offered
// rates, read back from a raw pseudo-terminal. A markdown table on stdout, every run in a CSV file.
//   qv_relay_bench [--full | --bursts | --top-rate] [--sizes B,...] [--rates N,...] [--csv FILE]
//                  [--relays engine,program,...] [--relay-variant NAME=PATH]...
//                  [--relay-spins MICROSECONDS,...]
//                  [--repeat N] [--seconds S] [--idle-seconds S] [--perf DIR] [--profile DIR]
//                  [--engine-variant NAME=PATH]... [--program-variant NAME=PATH]...
//                  [--program-variant-noa11y NAME=PATH]... [--windows-program NAME=PATH]...
//                  [--minimal-buffers MIB,...]
// --windows-program runs a Windows build of the program under Wine beside the others.
// --bursts runs bursts sent all at once and two overloads instead of the paced points.
// --idle-seconds measures, before the paced points, each relay's CPU while it has no traffic.
// --top-rate offers each relay ever higher rates (20,000 to 400,000/s, or --rates), 5 s each, and
// finds the highest at which it delivers at least 99.9 %.
// --relay-variant runs a headless relay built elsewhere (the commit before) beside the others;
// --relay-spins runs this build's headless relay with each --spin window as "relay-spinN".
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

#include "bench/relay_report.h"
#include "bench/relay_run.h"
#include "bench/relays.h"

namespace qv::bench {
namespace {

constexpr std::uint32_t kMaxCount = 100'000;
constexpr std::int64_t kMebibyte = 1 << 20;

// Bursts that a relay's receive buffer must hold while the relay drains it (the largest UDP
// datagrams, and datagrams of 8 KiB), and overloads that fill the buffer and keep it full, where
// a larger buffer means a longer queue.
const RunPoint kBursts[] = {
    {65'507, 0, 200, 0},
    {8'192, 0, 2'000, 0},
    {1'024, 100'000, 100'000, 0},
    {8'192, 20'000, 20'000, 0},
};

// The top-rate run's ladder, how long each rung is offered, and what counts as loss-free.
const std::vector<std::uint32_t> kTopRates{20'000,  50'000,  100'000, 150'000,
                                           200'000, 250'000, 300'000, 400'000};
constexpr double kTopRateSeconds = 5.0;

struct Options {
  std::vector<std::size_t> sizes{64, 1024};
  std::vector<std::uint32_t> rates{5'000, 10'000, 20'000, 50'000};
  bool bursts = false;
  bool topRate = false;
  bool ratesGiven = false;
  std::vector<std::string> relays{
      "relay",          "relay-spin" + std::to_string(kRecommendedSpinMicroseconds),
      "engine",         "program",
      "program-noa11y", "minimal",
      "floor",          "socat",
      "ser2net"};
  std::vector<Relay> variants;
  std::vector<std::int64_t> minimalBuffers;  // MiB
  int repeat = 5;
  double seconds = 1.0;
  double idleSeconds = 0;  // 0: idle CPU not measured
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
  std::cerr << "usage: qv_relay_bench [--full | --bursts | --top-rate] [--sizes B,...] "
               "[--rates N,...] [--csv FILE] [--relays a,b,...] [--relay-variant NAME=PATH]... "
               "[--relay-spins MICROSECONDS,...] "
               "[--repeat N] [--seconds S] [--idle-seconds S] [--perf DIR] [--profile DIR] "
               "[--engine-variant NAME=PATH]... [--program-variant NAME=PATH]... "
               "[--program-variant-noa11y NAME=PATH]... [--windows-program NAME=PATH]... "
               "[--minimal-buffers MIB,...]\n";
  std::exit(2);
}

std::string ProgramDirectory() {
  std::array<char, PATH_MAX> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  const std::string self(path.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
  return self.substr(0, self.rfind('/'));
}

// NAME=PATH
std::pair<std::string, std::string> Variant(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) Usage();
  return {text.substr(0, equals), text.substr(equals + 1)};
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
    } else if (arg == "--sizes") {
      options.sizes.clear();
      for (const std::string& size : SplitList(value())) options.sizes.push_back(std::stoul(size));
    } else if (arg == "--rates") {
      options.ratesGiven = true;
      options.rates.clear();
      for (const std::string& rate : SplitList(value())) {
        options.rates.push_back(static_cast<std::uint32_t>(std::stoul(rate)));
      }
    } else if (arg == "--bursts") {
      options.bursts = true;
    } else if (arg == "--top-rate") {
      options.topRate = true;
    } else if (arg == "--relay-variant") {
      const auto [name, path] = Variant(value());
      options.variants.push_back(HeadlessRelay(name, path, 0));
    } else if (arg == "--relay-spins") {
      for (const std::string& window : SplitList(value())) {
        const auto microseconds = static_cast<std::uint32_t>(std::stoul(window));
        options.variants.push_back(SpinningRelay(microseconds));
      }
    } else if (arg == "--csv") {
      options.csvPath = value();
    } else if (arg == "--relays") {
      options.relays = SplitList(value());
    } else if (arg == "--repeat") {
      options.repeat = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--seconds") {
      options.seconds = std::clamp(std::atof(value().c_str()), 0.1, 10.0);
    } else if (arg == "--idle-seconds") {
      options.idleSeconds = std::clamp(std::atof(value().c_str()), 0.0, 600.0);
    } else if (arg == "--perf") {
      options.run.perfDirectory = value();
    } else if (arg == "--profile") {
      options.run.profileDirectory = value();
    } else if (arg == "--engine-variant") {
      const auto [name, path] = Variant(value());
      options.variants.push_back(EngineRelay(name, path));
    } else if (arg == "--program-variant" || arg == "--program-variant-noa11y") {
      const auto [name, path] = Variant(value());
      options.variants.push_back(ProgramRelay(name, path, arg == "--program-variant"));
    } else if (arg == "--windows-program") {
      const auto [name, path] = Variant(value());
      // One prefix for every run: making one and Wine's first window in it take half a minute.
      options.variants.push_back(
          WindowsProgramRelay(name, path, ProgramDirectory() + "/wine-prefix"));
    } else if (arg == "--minimal-buffers") {
      for (const std::string& mebibytes : SplitList(value())) {
        options.minimalBuffers.push_back(std::max(1L, std::atol(mebibytes.c_str())));
      }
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

std::string ReadLine(const char* path) {
  std::ifstream source(path);
  std::string line;
  std::getline(source, line);
  return line;
}

// The points to run: the bursts and overloads, or every size at every rate.
std::vector<RunPoint> Points(const Options& options) {
  if (options.bursts) return {std::begin(kBursts), std::end(kBursts)};
  std::vector<RunPoint> points;
  for (const std::size_t size : options.sizes) {
    for (const std::uint32_t rate : options.rates) {
      const auto count = static_cast<std::uint32_t>(
          std::min<double>(kMaxCount, std::max(1.0, rate * options.seconds)));
      points.push_back({size, rate, count, 0});
    }
  }
  return points;
}

// The relays asked for that can run here; a note on stderr and in the table for the others.
std::vector<Relay> AvailableRelays(const Options& options, std::ostream& notes) {
  std::vector<Relay> candidates;
  for (const Relay& relay : KnownRelays(ProgramDirectory())) {
    if (std::find(options.relays.begin(), options.relays.end(), relay.name) != options.relays.end())
      candidates.push_back(relay);
  }
  candidates.insert(candidates.end(), options.variants.begin(), options.variants.end());
  for (const std::int64_t mebibytes : options.minimalBuffers) {
    candidates.push_back(MinimalRelay("minimal-" + std::to_string(mebibytes) + "MiB",
                                      ProgramDirectory(), mebibytes * kMebibyte));
  }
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

RunResult RunAndTell(const Relay& relay, const RunPoint& point, const Options& options) {
  RunResult run = RunRelay(relay, point, options.run);
  std::fprintf(stderr, "%-14s %5zu B %6u/s #%d: %6.2f%% delivered, p50 %.0f us%s%s\n",
               relay.name.c_str(), point.size, point.rate, point.repeat, run.DeliveredPercent(),
               run.p50Us, run.error.empty() ? "" : ", ", run.error.c_str());
  return run;
}

std::vector<RunResult> RunPoints(const Options& options, const std::vector<Relay>& relays) {
  std::vector<RunResult> runs;
  // The relays take turns at every point, so the machine's changing load falls on all alike.
  for (RunPoint point : Points(options)) {
    for (point.repeat = 0; point.repeat < options.repeat; ++point.repeat) {
      for (const Relay& relay : relays) runs.push_back(RunAndTell(relay, point, options));
    }
  }
  return runs;
}

// At each size the relays take turns at each rung of the ladder; a relay that lost more than
// 0.1 % at one is offered no higher rung.
std::vector<RunResult> RunTopRate(const Options& options, const std::vector<Relay>& relays) {
  const std::vector<std::uint32_t>& rates = options.ratesGiven ? options.rates : kTopRates;
  std::vector<RunResult> runs;
  for (const std::size_t size : options.sizes) {
    std::vector<bool> climbing(relays.size(), true);
    for (const std::uint32_t rate : rates) {
      const RunPoint point{size, rate, static_cast<std::uint32_t>(rate * kTopRateSeconds), 0};
      for (std::size_t i = 0; i < relays.size(); ++i) {
        if (!climbing[i]) continue;
        runs.push_back(RunAndTell(relays[i], point, options));
        climbing[i] = IsLossFree(runs.back());
      }
    }
  }
  return runs;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::ostringstream notes;
  const std::vector<Relay> relays = AvailableRelays(options, notes);
  std::cerr << notes.str();
  const std::string loadBefore = LoadAverage();
  std::vector<IdleResult> idle;
  if (options.idleSeconds > 0 && !options.bursts && !options.topRate) {
    for (const Relay& relay : relays) {
      idle.push_back(MeasureIdle(relay, options.idleSeconds));
      std::fprintf(stderr, "%-14s idle %.0f s: %.3f%% of a core%s%s\n", relay.name.c_str(),
                   idle.back().seconds, idle.back().cpuPercent,
                   idle.back().error.empty() ? "" : ", ", idle.back().error.c_str());
    }
  }
  const std::vector<RunResult> runs =
      options.topRate ? RunTopRate(options, relays) : RunPoints(options, relays);
  const std::string machine = std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) +
                              " CPUs, load average " + loadBefore + " before and " + LoadAverage() +
                              " after";
  if (options.topRate) {
    std::cout << "Top rate: each relay offered " << kTopRateSeconds
              << " s of datagrams at each rate until it delivers less than " << kLossFreePercent
              << " %; " << machine << ".\n\n";
    WriteTopRateMarkdown(runs, std::cout);
  } else if (options.bursts) {
    std::cout << "Bursts (rate 0: sent all at once) and overloads of 1 s; " << options.repeat
              << " repeats per point, medians shown with the lowest and highest; " << machine
              << "; net.core.rmem_default " << ReadLine("/proc/sys/net/core/rmem_default")
              << ", net.core.rmem_max " << ReadLine("/proc/sys/net/core/rmem_max") << ".\n\n";
    WriteBurstMarkdown(runs, std::cout);
  } else {
    std::cout << "Datagrams per run: the offered rate times " << options.seconds << " s, at most "
              << kMaxCount << "; " << options.repeat << " repeats per point, medians shown; "
              << machine << ".\n\n";
    WriteMarkdown(runs, std::cout);
    if (!idle.empty()) {
      std::cout << "\nCPU while idle: each relay started, passing datagrams on, then left "
                << options.idleSeconds << " s without traffic, from a second after the last.\n\n";
      WriteIdleMarkdown(idle, std::cout);
    }
  }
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
