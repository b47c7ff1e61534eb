// A window-free dialog for the forwarding loop: its fields, a record of what the loop showed, and a
// script that runs on every pump pass, as queued commands would, with a watchdog that ends a loop
// left running too long.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/windowless_host.h"

namespace qv::test {

class ScriptedHost : public WindowlessHost {
 public:
  using Script = std::function<void(ScriptedHost&)>;

  std::vector<std::string> messages;  // every box the loop showed, in order
  std::vector<std::string> shown;     // the status line at every refresh
  long passes = 0;
  bool watchdogFired = false;
  Script onPump;
  bool refuseRead = false;  // reading the controls refuses a field, as a bad port text does

  bool ReadControls() override { return !refuseRead; }
  void Refresh() override { shown.push_back(status); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void PumpMessage() override {
    ++passes;
    if (passes == 1) m_started = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - m_started > std::chrono::seconds(20)) {
      watchdogFired = true;
      idle = true;
      return;
    }
    if (onPump) onPump(*this);
  }

 private:
  std::chrono::steady_clock::time_point m_started;
};

}  // namespace qv::test
