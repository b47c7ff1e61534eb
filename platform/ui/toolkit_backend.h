// What the framework asks of the toolkit besides windows: its event handling, for the framework's
// loops, and the desktop's file viewer, for the help engine (internal).
#pragma once

#include <functional>
#include <string>

namespace qv::ui {
class DialogWindow;
}

namespace qv::ui::toolkit {

// Handles whatever events are pending; never waits.
void ProcessPendingEvents();
// The pump of a loop that keeps a dialog alive (window: the dialog's, or null when it has none):
// handles at most one pending event of the window or its controls, as it comes, without turning
// keys into characters or dialog navigation, where the toolkit can take events one at a time.
// Never waits.
void PumpOneMessage(DialogWindow* window);
// Waits until there are events, then handles them.
void WaitForEvents();
// Opens a file, or a file's address with a section ("file:///…#part"), with the desktop's viewer
// for it; false when that could not be started. failed is called, from the toolkit's event
// handling (so it may only queue work), when the viewer ends without having shown it.
bool OpenWithDesktop(const std::string& target, std::function<void()> failed);

}  // namespace qv::ui::toolkit
