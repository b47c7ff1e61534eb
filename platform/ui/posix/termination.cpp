// Termination requests (POSIX signals), through a self-pipe that wakes the toolkit.
#include "platform/ui/posix/termination.h"
#include "platform/fatal_signals_posix.h"
#include "platform/stop_signals_posix.h"

namespace qv::ui::termination {

int Install() {
  // Every signal that would only end the program asks it to close instead, so a running loop
  // ends and gives its line back; those that would dump core are left to the COM device's
  // handler, which gives the line back and lets the signal go on.
  return stop_signals::Install(
      {fatal_signals::kTerminating.begin(), fatal_signals::kTerminating.size()}, nullptr);
}

void Acknowledge() { stop_signals::Drain(); }

bool TakeRequest() { return stop_signals::TakeStop() != 0; }

void Carried() { stop_signals::CameBack(); }

}  // namespace qv::ui::termination
