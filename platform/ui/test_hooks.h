// The state behind the test seams of testing.h, read by the framework's loops (internal).
#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "platform/ui/help.h"
#include "platform/ui/testing.h"

namespace qv::ui {

class MessageBoxWindow;

struct TestHooks {
  std::deque<std::function<void()>> idleActions;
  std::function<void()> stallHandler;
  std::function<void(Dialog&)> pumpHook;
  std::function<bool(const testing::MessageBoxInfo&)> messageBoxObserver;
  std::function<bool(const HelpRequest&)> helpObserver;
  // Boxes now open, innermost last.
  std::vector<std::pair<MessageBoxWindow*, testing::MessageBoxInfo>> openBoxes;
};

TestHooks& Hooks();

}  // namespace qv::ui
