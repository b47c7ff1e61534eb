// The state behind the test driver's seams (testing.h), set by the driver and read by the
// framework's loops (internal).
#pragma once

#include <deque>
#include <functional>
#include <map>

#include "platform/ui/help.h"
#include "platform/ui/message_box_info.h"

namespace qv::ui {

class Dialog;

struct TestHooks {
  std::deque<std::function<void()>> idleActions;
  std::function<void()> stallHandler;
  std::function<void(Dialog&)> pumpHook;
  std::function<bool(const MessageBoxInfo&)> messageBoxObserver;
  std::function<bool(const HelpRequest&)> helpObserver;
  // Writes of a control's text by identifier, counted only while countTextWrites is set.
  bool countTextWrites = false;
  std::map<int, int> textWrites;
};

// Inline, so that the pump's test of a hook on every pass costs a load, not a call.
inline TestHooks& Hooks() {
  static TestHooks hooks;
  return hooks;
}

}  // namespace qv::ui
