// The forwarding loop's own costs, each next to what it is set against in the same run: an idle
// pass (nothing waiting) against a bare non-blocking recvfrom loop, and a pass that relays one
// datagram with and without the example form-B converter (hex_to_bytes, on hexadecimal text),
// with the converter step alone beside them, steadier than the difference of two whole passes.
// The COM device is /dev/null, so the loop's work is not hidden behind a terminal's. After the
// usual table, the ratios of this run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/converter_plugin.h"
#include "engine/converter.h"
#include "engine/data_block.h"
#include "engine/forwarding_pass.h"
#include "tests/support/pty.h"
#include "tests/support/udp_sender.h"
#include "tests/support/windowless_host.h"

namespace {

constexpr unsigned kComNumber = 9;
constexpr std::array<std::size_t, 2> kSizes{64, 1024};

// Runs one benchmark iteration per loop pass: the pump is where a pass begins.
class BenchHost final : public qv::test::WindowlessHost {
 public:
  BenchHost(benchmark::State& state, std::uint16_t port, std::function<void()> eachPass)
      : m_state(state), m_eachPass(std::move(eachPass)) {
    comPort = kComNumber;
    listenPort = port;
  }

  void Run() {
    WindowlessHost::Run();
    if (!m_message.empty()) m_state.SkipWithError(m_message.c_str());
  }

  void PumpMessage() override {
    if (!m_state.KeepRunning()) {
      idle = true;
    } else if (m_eachPass) {
      m_eachPass();
    }
  }
  void ShowMessage(const std::string& text) override { m_message = text; }

 private:
  benchmark::State& m_state;
  std::function<void()> m_eachPass;
  std::string m_message;
};

void EngineIdlePass(benchmark::State& state) {
  qv::test::DeviceMap map(kComNumber, "/dev/null");
  BenchHost host(state, qv::test::FreeUdpPort(), nullptr);
  host.Run();
  state.SetItemsProcessed(state.iterations());
}

void BareRecvfromIdle(benchmark::State& state) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  std::vector<std::uint8_t> buffer(65536);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, nullptr, nullptr));
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}

// Hexadecimal text, so that hex_to_bytes converts all of it.
std::vector<std::uint8_t> HexText(std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::vector<std::uint8_t> text(size);
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<std::uint8_t>(kDigits[i % 16]);
  return text;
}

// Every pass sends one datagram and relays it, so the send is part of both variants.
void EngineDatagram(benchmark::State& state, std::size_t size, bool convert) {
  qv::test::DeviceMap map(kComNumber, "/dev/null");
  const std::uint16_t port = qv::test::FreeUdpPort();
  const std::vector<std::uint8_t> datagram = HexText(size);
  qv::test::UdpSender sender;
  BenchHost host(state, port, [&] { sender.Send(port, datagram); });
  std::unique_ptr<qv::bench::ConverterPlugin> converter;
  if (convert) {
    converter = std::make_unique<qv::bench::ConverterPlugin>(QV_HEX_TO_BYTES_PATH);
    host.createBlockB = converter->CreateBlockB();
  }
  host.Run();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// The converter step as the loop runs it, on a datagram put back into the block before each call
// (the entry converts in place).
void ConverterStepAlone(benchmark::State& state, std::size_t size) {
  const qv::bench::ConverterPlugin converter(QV_HEX_TO_BYTES_PATH);
  const std::vector<std::uint8_t> datagram = HexText(size);
  CDataBlock block(qv::ForwardingPass::kBlockSize);
  qv::ConverterStep step(block, nullptr, converter.CreateBlockB());
  for (auto _ : state) {
    step.RestoreRecord();
    std::memcpy(block.GetData(), datagram.data(), datagram.size());
    block.Put(nullptr, static_cast<std::uint32_t>(datagram.size()), 0);
    benchmark::DoNotOptimize(step.Convert());
  }
  state.SetItemsProcessed(state.iterations());
}

std::string StepName(std::size_t size) {
  return "ConverterStep/hex_to_bytes/" + std::to_string(size);
}

std::string DatagramName(std::size_t size, bool convert) {
  return std::string("EngineDatagram/") + (convert ? "hex_to_bytes/" : "plain/") +
         std::to_string(size);
}

// Keeps each benchmark's CPU time per iteration for the ratios: on a shared machine the time the
// thread was on a CPU is steadier than the time that passed. Over repetitions, the median, whether
// the repetitions themselves are shown or only their aggregates.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool kept = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
      if (kept && run.iterations > 0 && !run.error_occurred) {
        m_times[run.run_name.str()].push_back(run.cpu_accumulated_time /
                                              static_cast<double>(run.iterations) * 1e9);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Nanoseconds per iteration, 0 when the benchmark did not run.
  double Ns(const std::string& name) const {
    const auto found = m_times.find(name);
    if (found == m_times.end()) return 0;
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> m_times;
};

void PrintRatios(const RatioReporter& reporter) {
  const double engine = reporter.Ns("EngineIdlePass");
  const double bare = reporter.Ns("BareRecvfromIdle");
  if (engine > 0 && bare > 0) {
    std::printf(
        "\nIdle passes per CPU second: engine loop %.2f M, bare recvfrom(MSG_DONTWAIT) "
        "%.2f M (engine/bare x%.2f)\n",
        1e3 / engine, 1e3 / bare, bare / engine);
  }
  for (const std::size_t size : kSizes) {
    const double plain = reporter.Ns(DatagramName(size, false));
    const double converted = reporter.Ns(DatagramName(size, true));
    const double step = reporter.Ns(StepName(size));
    if (plain <= 0 || converted <= 0 || step <= 0) continue;
    std::printf(
        "Converter hex_to_bytes, %4zu-byte datagram: CPU per loop pass %.2f us plain, "
        "%.2f us converted (x%.2f); the step alone %.2f us (plain pass + step: x%.2f)\n",
        size, plain / 1e3, converted / 1e3, converted / plain, step / 1e3, (plain + step) / plain);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("EngineIdlePass", EngineIdlePass);
  benchmark::RegisterBenchmark("BareRecvfromIdle", BareRecvfromIdle);
  for (const std::size_t size : kSizes) {
    benchmark::RegisterBenchmark(StepName(size).c_str(), [size](benchmark::State& state) {
      ConverterStepAlone(state, size);
    });
    for (const bool convert : {false, true}) {
      benchmark::RegisterBenchmark(
          DatagramName(size, convert).c_str(),
          [size, convert](benchmark::State& state) { EngineDatagram(state, size, convert); });
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintRatios(reporter);
  return 0;
}
