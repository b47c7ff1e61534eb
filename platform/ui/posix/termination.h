// Termination requests as signals (POSIX): what the toolkit needs to wake on one.
#pragma once

#include "platform/ui/termination.h"

namespace qv::ui::termination {

// Starts taking the requests; returns a descriptor that becomes readable when one arrives, for
// the toolkit to wake on (-1 when none could be made). Once per process.
int Install();
// Empties the descriptor Install returned; the toolkit calls it when that became readable.
void Acknowledge();

}  // namespace qv::ui::termination
