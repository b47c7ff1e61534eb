// The framework's test seams (internal): observers that the test driver (testing.h) sets and the
// framework's loops, boxes and help engine call.
#pragma once

#include "platform/observer.h"
#include "platform/ui/help.h"
#include "platform/ui/message_box_info.h"

namespace qv::ui {

class Dialog;

struct TestHooks {
  // Runs one action of the test's; false when none waits.
  Observer<bool()> idleAction;
  // Stands in for waiting for input when a modal run has nothing left to do.
  Observer<void()> stall;
  // At the start of every pass of the one-message pump.
  Observer<void(Dialog&)> pumpPass;
  // True presses the box's OK button at once.
  Observer<bool(const MessageBoxInfo&)> messageBox;
  // True keeps the request from the help engine.
  Observer<bool(const HelpRequest&)> help;
  // Each write of a control's text, with the control's identifier.
  Observer<void(int)> textWrite;
};

// Checked on every pass of the pump: an object of its own, reached without a call or a guard.
inline TestHooks g_testHooks;

}  // namespace qv::ui
