// The dialog's fields for a forwarding loop run without a window, at the dialog's defaults: the
// base of the hosts that tests and benchmarks run the loop in.
#pragma once

#include <cstdint>
#include <string>

#include "engine/forwarding_loop.h"
#include "shell/bridge_defaults.h"

namespace qv::test {

class WindowlessHost : public LoopHost, public OwnedLoopFields {
 public:
  WindowlessHost() {
    status = bridge_defaults::kStatus;
    comPort = bridge_defaults::kComPort;
    listenPort = bridge_defaults::kListenPort;
    broadcast = bridge_defaults::kBroadcast;
  }

  void Run() { RunForwardingLoop(*this, Fields()); }

  bool ReadControls() override { return true; }
  void Refresh() override {}

 protected:
  ~WindowlessHost() = default;
};

}  // namespace qv::test
