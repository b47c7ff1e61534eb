#!/usr/bin/env python3
"""The program file as a relay for the relay benchmark, started as the other relays are.

Starts a desktop for it (Xvfb when there is no display, and a private D-Bus session), the program
with XDG_CONFIG_HOME at CONFIG_HOME (whose device map names the benchmark's pseudo-terminal
COM<COM>), sets its listening port and COM port through its window and clicks "Start Loop". Then
writes "ready <the program's process id>" to stdout and waits for SIGTERM, on which it clicks
"End Loop" and "quit" and ends everything it started.

    program_relay.py PROGRAM COM PORT CONFIG_HOME
    program_relay.py --check     says what is missing to run it here, exits 1 if anything is

The window is driven through its accessibility interface, as the end-to-end tests drive it
(tests/e2e/driver).
"""

import os
import shutil
import signal
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

TIMEOUT = 60  # for each step of starting and ending; a loaded machine is slow


class Stopped(Exception):
    """SIGTERM or SIGINT arrived."""


def _stop(signum, frame):
    raise Stopped()


def missing_parts():
    """What this machine lacks to run the program on a desktop of its own."""
    needed = ["dbus-daemon", "setpriv"]
    if not os.environ.get("DISPLAY"):
        needed.append("Xvfb")
    missing = [program for program in needed if shutil.which(program) is None]
    try:
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError):
        missing.append("the AT-SPI bindings for Python (python3-gi, gir1.2-atspi-2.0)")
    return missing


def relay(program_path, com_number, port, config_home):
    from driver.desktop import Desktop
    from driver.program import Program

    with Desktop(use_existing_display=True), Program(program_path, config_home, TIMEOUT) as program:
        window = program.window
        window.set_field("Enter listening port number:", str(port))
        window.set_field("Enter COM port number :", str(com_number))
        window.press("Start Loop")
        window.wait_status("No data yet.", TIMEOUT)
        try:
            print(f"ready {program.process.pid}", flush=True)
            while True:
                signal.pause()
        except Stopped:
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
            signal.signal(signal.SIGINT, signal.SIG_IGN)
        window.press("End Loop")
        window.wait_status("Not Active.", TIMEOUT)
        window.press("quit")
        return program.wait_ended(TIMEOUT)


def main(argv):
    if argv[1:] == ["--check"]:
        missing = missing_parts()
        print(", ".join(missing))
        return 1 if missing else 0
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    signal.signal(signal.SIGTERM, _stop)
    signal.signal(signal.SIGINT, _stop)
    try:
        return relay(os.path.abspath(argv[1]), int(argv[2]), int(argv[3]), argv[4])
    except Stopped:
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
