// What the framework asks of the toolkit besides windows: its event handling, for the framework's
// loops, and the desktop's file viewer, for the help engine (internal).
#pragma once

#include <string>

namespace qv::ui::toolkit {

// Handles whatever events are pending; never waits.
void ProcessPendingEvents();
// Waits until there are events, then handles them.
void WaitForEvents();
// Opens a file with the desktop's viewer for it; false when that could not be started.
bool OpenWithDesktop(const std::string& path);

}  // namespace qv::ui::toolkit
