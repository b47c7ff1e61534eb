// Requests to end the program from outside (SIGTERM, SIGINT, SIGHUP: `kill`, Ctrl+C in the
// terminal that started it, a logout; and every other signal whose default would only end it,
// such as SIGUSR1 or an alarm). The framework answers one by closing the program the way
// its close box does, so a running loop ends and gives its line back.
#pragma once

namespace qv::ui::termination {

// Starts taking the requests; returns a descriptor that becomes readable when one arrives, for
// the toolkit to wake on (-1 when none could be made). Once per process.
int Install();
// Empties the descriptor Install returned; the toolkit calls it when that became readable.
void Acknowledge();
// True once for each request that arrived since the last call.
bool TakeRequest();

}  // namespace qv::ui::termination
