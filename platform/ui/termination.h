// Requests to end the program from outside (SIGTERM, SIGINT, SIGHUP: `kill`, Ctrl+C in the
// terminal that started it, a logout; and every other signal whose default would only end it,
// such as SIGUSR1 or an alarm). The framework answers one by closing the program the way
// its close box does, so a running loop ends and gives its line back. Should it not come back to
// do so (a converter that never returns), a second request, or 5 s after the first, gives every
// held line back and ends the program by that signal (POSIX).
#pragma once

namespace qv::ui::termination {

// True once for each request that arrived since the last call.
bool TakeRequest();
// Every dialog has closed: a request that came has been carried out.
void Carried();

}  // namespace qv::ui::termination
