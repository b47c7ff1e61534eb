// The relay's log: one event per line on standard error, after a UTC time stamp
// ("2026-12-15T18:00:00Z ") unless the journal, which stamps lines itself, reads it.
#pragma once

#include <initializer_list>
#include <string>

namespace qv::relay {

void Log(const std::string& event);
// The same from a signal handler, or a thread that may have stopped the others anywhere: the
// parts make one line, written with async-signal-safe calls only (the time stamp worked out, not
// looked up).
void LogFromHandler(std::initializer_list<const char*> parts);

}  // namespace qv::relay
