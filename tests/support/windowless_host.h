// The dialog's fields for a forwarding loop run without a window, at the dialog's defaults: the
// base of the hosts that tests and benchmarks run the loop in.
#pragma once

#include <cstdint>
#include <string>

#include "engine/forwarding_loop.h"

namespace qv::test {

class WindowlessHost : public LoopHost {
 public:
  std::string status = "Press 'Start Loop'";
  std::uint32_t comPort = 2;
  std::uint32_t listenPort = 2000;
  std::int32_t broadcast = 0;
  bool idle = true;
  double receivedKB = 0.0;
  CreateBlockAFn createBlockA = nullptr;
  CreateBlockBFn createBlockB = nullptr;

  LoopFields Fields() {
    return {status, comPort, listenPort, broadcast, idle, receivedKB, createBlockA, createBlockB};
  }
  void Run() { RunForwardingLoop(*this, Fields()); }

  bool ReadControls() override { return true; }
  void Refresh() override {}

 protected:
  ~WindowlessHost() = default;
};

}  // namespace qv::test
