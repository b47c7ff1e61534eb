// The engine's forwarding loop without a window, as a relay for the benchmarks: the real
// qv::RunForwardingLoop, with a host whose pump ends the loop on SIGTERM or SIGINT.
//   qv_engine_relay COM_NUMBER UDP_PORT [CONVERTER.so]
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "bench/converter_plugin.h"
#include "tests/support/windowless_host.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnStop(int) { g_stop = 1; }

class RelayHost final : public qv::test::WindowlessHost {
 public:
  bool failed = false;

  // The loop's one way out, as "End Loop" would be.
  void PumpMessage() override {
    if (g_stop != 0) idle = true;
  }
  void ShowMessage(const std::string& text) override {
    std::fprintf(stderr, "qv_engine_relay: %s\n", text.c_str());
    failed = true;
  }
};

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: qv_engine_relay COM_NUMBER UDP_PORT [CONVERTER.so]\n");
    return 2;
  }
  CatchStopSignals();
  RelayHost host;
  host.comPort = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  host.listenPort = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  try {
    std::unique_ptr<qv::bench::ConverterPlugin> converter;
    if (argc == 4) {
      converter = std::make_unique<qv::bench::ConverterPlugin>(argv[3]);
      host.createBlockA = converter->CreateBlockA();
      host.createBlockB = converter->CreateBlockB();
    }
    host.Run();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "qv_engine_relay: %s\n", failure.what());
    return 1;
  }
  return host.failed ? 1 : 0;
}
