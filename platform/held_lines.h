// The lines this process holds open (POSIX): every open COM device keeps its line in a registry,
// with the settings it was found with, so that a way out that skips the device's own Close still
// gives the line back.
#pragma once

#include <termios.h>

namespace qv::held_lines {

// Enters an open line with the settings it was found with. The first line entered sets the
// handlers that restore the lines on every way out: the signals whose default action ends the
// process (those left at it), exit() and quick_exit(). With every slot taken, the line is
// restored by its device's Close only.
void Hold(int fd, const termios& settings);
// Takes the line out; called before its descriptor is closed, so it cannot be reused meanwhile.
void Release(int fd);

// Puts every held line back as it was found and clears its exclusive flag; the devices stay
// open. Only async-signal-safe calls: a signal handler, or any thread, may call it while the
// program's own thread is anywhere.
void Restore();

}  // namespace qv::held_lines
