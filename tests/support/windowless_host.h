// The dialog's fields for a forwarding loop run without a window, at the dialog's defaults: the
// base of the hosts that tests and benchmarks run the loop in, wording it as the dialog does.
#pragma once

#include <cstdint>
#include <string>

#include "engine/converter.h"
#include "shell/bridge_defaults.h"
#include "shell/loop_words.h"

namespace qv::test {

// The fields, ahead of the host that refers to them, as the dialog opens.
struct WindowlessFields {
  std::string status{bridge_defaults::kStatus};
  std::uint32_t comPort = bridge_defaults::kComPort;
  std::uint32_t listenPort = bridge_defaults::kListenPort;
  std::int32_t broadcast = bridge_defaults::kBroadcast;
  bool idle = true;
  double receivedKB = 0.0;
  CreateBlockAFn createBlockA = nullptr;
  CreateBlockBFn createBlockB = nullptr;
};

class WindowlessHost : public WindowlessFields, public DialogLoopHost {
 public:
  WindowlessHost()
      : DialogLoopHost({status, comPort, listenPort, broadcast, idle, receivedKB, createBlockA,
                        createBlockB}) {}
  WindowlessHost(const WindowlessHost&) = delete;
  WindowlessHost& operator=(const WindowlessHost&) = delete;

  void Run() { RunLoop(); }

  bool ReadControls() override { return true; }
  void Refresh() override {}

 protected:
  ~WindowlessHost() = default;
};

}  // namespace qv::test
