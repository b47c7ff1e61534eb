// The lines this process holds open (POSIX): every open COM device keeps its line in a registry,
// with the settings it was found with, so that a way out that skips the device's own Close still
// gives the line back.
#pragma once

namespace qv::held_lines {

// Puts every held line back as it was found and clears its exclusive flag; the devices stay
// open. Only async-signal-safe calls: a signal handler, or any thread, may call it while the
// program's own thread is anywhere.
void Restore();

}  // namespace qv::held_lines
