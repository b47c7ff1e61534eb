// The state behind the test driver's seams (testing.h), set by the driver and read by the
// framework's loops (internal).
#pragma once

#include <deque>
#include <functional>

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
};

TestHooks& Hooks();

}  // namespace qv::ui
