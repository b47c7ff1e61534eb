// The relay's log: one event per line on standard error, after a UTC time stamp
// ("2026-12-15T18:00:00Z "), or, when the journal reads it, which stamps lines itself, after the
// line's priority as sd-daemon(3) writes it ("<4>"); and as well to a file and the event log when
// asked. Every line the relay writes goes through here.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::relay {

// How urgent a line is, numbered as syslog numbers it: what ends the relay, what it works around
// (a line gone, a write refused), and what it does.
enum class Priority { Error = 3, Warning = 4, Info = 6 };

void Log(const std::string& event, Priority priority = Priority::Info);
// The same from a signal handler, or a thread that may have stopped the others anywhere: the
// parts make one line, written with async-signal-safe calls only (the time stamp worked out, not
// looked up).
void LogFromHandler(Priority priority, std::initializer_list<const char*> parts);

// Every line also appended to the file at path (--log), time stamp and all; the reason when it
// cannot be opened, empty when it is.
std::string LogToFile(const std::string& path);
// Every event of Log also handed to sink, with its priority and without the time stamp (the
// Windows event log, which stamps events itself).
using EventSink = void (*)(Priority priority, const std::string& event);
void SetEventSink(EventSink sink);

// The event as its line shows it: control characters (C0 and DEL) escaped as \n, \r, \t or \xHH,
// so that no name or message a user chose can end the line or pass for another one. A backslash
// stays as it is: Windows paths are full of them, and on its own it cannot start a line.
std::string Escaped(std::string_view event);

}  // namespace qv::relay
