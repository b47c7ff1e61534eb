// The relay's log: one event per line on standard error, after a UTC time stamp
// ("2026-12-15T18:00:00Z ") unless the journal, which stamps lines itself, reads it. Every line the
// relay writes goes through here.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::relay {

void Log(const std::string& event);
// The same from a signal handler, or a thread that may have stopped the others anywhere: the
// parts make one line, written with async-signal-safe calls only (the time stamp worked out, not
// looked up).
void LogFromHandler(std::initializer_list<const char*> parts);

// The event as its line shows it: control characters (C0 and DEL) escaped as \n, \r, \t or \xHH,
// so that no name or message a user chose can end the line or pass for another one. A backslash
// stays as it is: Windows paths are full of them, and on its own it cannot start a line.
std::string Escaped(std::string_view event);

}  // namespace qv::relay
