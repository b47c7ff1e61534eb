// The state behind the test driver's seams (testing.h), set by the driver and read by the
// framework's loops (internal).
#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "platform/ui/help.h"
#include "platform/ui/message_box_info.h"

namespace qv::ui {

class Dialog;
class MessageBoxWindow;

struct TestHooks {
  std::deque<std::function<void()>> idleActions;
  std::function<void()> stallHandler;
  std::function<void(Dialog&)> pumpHook;
  std::function<bool(const MessageBoxInfo&)> messageBoxObserver;
  std::function<bool(const HelpRequest&)> helpObserver;
  // Boxes now open, innermost last.
  std::vector<std::pair<MessageBoxWindow*, MessageBoxInfo>> openBoxes;
};

TestHooks& Hooks();

}  // namespace qv::ui
