// The standard streams: input, output and error, open before the program opens anything, so that
// a device, socket or pipe of its own never takes their numbers and a log line or a warning meant
// for standard error never goes into the serial line.
#pragma once

namespace qv::std_streams {

// Opens each of the three that was closed when the program started (a supervisor or a shell's
// `2>&-` may close them) on the null device. Called first thing in main; false when one is closed
// and stays closed, and the program must not go on.
bool EnsureOpen();

}  // namespace qv::std_streams
