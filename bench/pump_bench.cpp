// The dialog framework's pump on a running dialog (template 102, real Qt widgets, offscreen unless
// QT_QPA_PLATFORM says otherwise), next to what it is set against in the same run: an idle pass
// (no command queued, no event pending), a pass after the status line got a new count, as the
// forwarding loop makes one per datagram, and a bare non-blocking recvfrom on an empty socket,
// the least a pass of the loop can cost. For repeatable figures on a busy machine, count
// instructions: valgrind --tool=callgrind --toggle-collect='*PumpOneMessage*' with
// --benchmark_filter=IdlePass.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/ids.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing.h"
#include "platform/ui/toolkit.h"
#include "res/resource_ids.h"
#include "res/resources.h"

namespace {

qv::ui::Dialog* g_dialog = nullptr;

void IdlePass(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_dialog->PumpOneMessage());
}
BENCHMARK(IdlePass);

void StatusRefreshPass(benchmark::State& state) {
  std::array<char, 32> text{};
  unsigned count = 0;
  for (auto _ : state) {
    std::snprintf(text.data(), text.size(), "%u bytes", ++count);
    g_dialog->SetItemText(IDC_RECEIVED, text.data());
    benchmark::DoNotOptimize(g_dialog->PumpOneMessage());
  }
}
BENCHMARK(StatusRefreshPass);

void BareReceive(benchmark::State& state) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    state.SkipWithError("no socket");
    return;
  }
  std::array<char, 2048> buffer{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, nullptr, nullptr));
  }
  close(fd);
}
BENCHMARK(BareReceive);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qv::ui::SetResources(qv::res::Resources());
  qv::ui::Toolkit toolkit(argc, argv);
  qv::ui::Dialog dialog(IDD_BRIDGE_DIALOG);
  g_dialog = &dialog;
  qv::ui::testing::PostIdleAction([&dialog] {
    benchmark::RunSpecifiedBenchmarks();
    dialog.EndDialog(qv::ui::IDCANCEL);
  });
  dialog.DoModal();
  benchmark::Shutdown();
  return 0;
}
