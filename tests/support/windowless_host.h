// The dialog's fields for a forwarding loop run without a window, at the dialog's defaults: the
// base of the hosts that tests and benchmarks run the loop in, wording it as the dialog does.
#pragma once

#include <cstdint>
#include <string>

#include "engine/converter.h"
#include "shell/loop_words.h"

namespace qv::test {

// The fields, ahead of the host that refers to them.
struct WindowlessFields {
  std::string status = "Press 'Start Loop'";
  std::uint32_t comPort = 2;
  std::uint32_t listenPort = 2000;
  std::int32_t broadcast = 0;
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
