// The dialog framework's test driver (the qv_ui_testing library), what every backend provides:
// modal runs driven by idle actions, message boxes and help requests watched and answered. Linked
// by the tests and their tools only; the program never includes it. The Qt backend's driver of the
// widgets themselves is platform/ui/testing/qt/testing.h.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/message_box_info.h"

namespace qv::ui {

class Dialog;
struct HelpRequest;

namespace testing {

// Clears every observer, hook and pending action below.
void Reset();

// --- Modal runs and the pump ---

// Actions run by a modal run, one at a time, whenever no command is queued: each one sees the
// commands that the one before caused dispatched.
void PostIdleAction(std::function<void()> action);
// Called when a modal run has nothing left to do but wait for input: a test that gets there has
// lost its way. The handler should report that and end the dialogs (EndDialog, AnswerMessageBox).
void SetStallHandler(std::function<void()> handler);
// Called at the start of every PumpOneMessage pass.
void SetPumpHook(std::function<void(Dialog&)> hook);
// The dialog whose modal run is innermost; null when none runs.
Dialog* FrontDialog();

// From now on, counts the writes of every dialog's control texts, by control identifier.
void CountTextWrites();
// How many times a control's text was written since CountTextWrites.
int TextWriteCount(int id);

// --- Message boxes and help ---

using ui::MessageBoxIcon;
using ui::MessageBoxInfo;

// Called while each real box is up; returning true presses its OK button at once, false leaves
// it for AnswerMessageBox.
void SetMessageBoxObserver(std::function<bool(const MessageBoxInfo&)> observer);
// Presses OK on the innermost open box; false when none is open.
bool AnswerMessageBox();
// The innermost open box.
std::optional<MessageBoxInfo> OpenMessageBox();

// Called for every help request; returning true keeps it from the help engine.
void SetHelpObserver(std::function<bool(const HelpRequest&)> observer);

}  // namespace testing
}  // namespace qv::ui
