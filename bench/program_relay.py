#!/usr/bin/env python3
"""The program file as a relay for the relay benchmark, started as the other relays are.

Starts a desktop for it (Xvfb when there is no display, and a private D-Bus session), the program
with XDG_CONFIG_HOME at CONFIG_HOME (whose device map names the benchmark's pseudo-terminal
COM<COM>), sets its listening port and COM port through its window and clicks "Start Loop". Then
writes "ready <the program's process id>" to stdout and waits for SIGTERM, on which it ends the
loop and the program and everything it started.

    program_relay.py [--no-accessibility] PROGRAM COM PORT CONFIG_HOME
    program_relay.py [--no-accessibility] --check
                  says what is missing to run it here, exits 1 if anything is

The window is driven through its accessibility interface, as the end-to-end tests drive it
(tests/e2e/driver), with the program's accessibility bridge on, as a screen reader would have it.
With --no-accessibility the bridge stays off, as on most desktops: the window is driven with
xdotool's clicks and keys alone, and the program is ended with SIGTERM, which it answers by ending
the loop and closing.
"""

import os
import shutil
import signal
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

TIMEOUT = 60  # for each step of starting and ending; a loaded machine is slow


class Stopped(Exception):
    """SIGTERM or SIGINT arrived."""


def _stop(signum, frame):
    raise Stopped()


# Template 102 in dialog units: the dialog's size, and the centres of the controls clicked.
DIALOG_SIZE = (147, 158)
LISTEN_FIELD_CENTRE = (123, 49)
COM_FIELD_CENTRE = (122.5, 65)
START_LOOP_CENTRE = (80, 132)


def missing_parts(accessible):
    """What this machine lacks to run the program on a desktop of its own."""
    needed = ["dbus-daemon", "setpriv"]
    if not os.environ.get("DISPLAY"):
        needed.append("Xvfb")
    if not accessible:
        needed.append("xdotool")
    missing = [program for program in needed if shutil.which(program) is None]
    if accessible:
        try:
            import gi

            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi  # noqa: F401
        except (ImportError, ValueError):
            missing.append("the AT-SPI bindings for Python (python3-gi, gir1.2-atspi-2.0)")
    return missing


def wait_for_stop():
    """Returns once SIGTERM or SIGINT arrived; later ones are ignored."""
    try:
        while True:
            signal.pause()
    except Stopped:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)


def relay(program_path, com_number, port, config_home):
    from driver.desktop import Desktop
    from driver.program import Program
    from driver.wait import wait_until

    with Desktop(use_existing_display=True), Program(program_path, config_home, TIMEOUT) as program:
        window = program.window
        window.set_field("Enter listening port number:", str(port))
        window.set_field("Enter COM port number :", str(com_number))
        window.press("Start Loop")
        window.wait_status("No data yet.", TIMEOUT)
        print(f"ready {program.process.pid}", flush=True)
        wait_for_stop()
        window.press("End Loop")
        # A write that the ending abandoned follows as ", 1 lost".
        wait_until(lambda: window.status().startswith("Not Active."), TIMEOUT, "the loop's end")
        window.press("quit")
        return program.wait_ended(TIMEOUT)


def _xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, timeout=TIMEOUT,
                          capture_output=True, text=True).stdout


def relay_without_accessibility(program_path, com_number, port, config_home):
    from driver import processes
    from driver.desktop import Desktop

    with Desktop(use_existing_display=True):
        environment = dict(os.environ, XDG_CONFIG_HOME=config_home, QT_QPA_PLATFORM="xcb")
        environment.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        program = processes.spawn([program_path], env=environment, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = _xdotool("search", "--sync", "--onlyvisible", "--pid", str(program.pid),
                              "--name", "^Quorvellin$").split()[0]
            geometry = dict(line.split("=", 1) for line in
                            _xdotool("getwindowgeometry", "--shell", window).split())
            scale = (int(geometry["WIDTH"]) / DIALOG_SIZE[0],
                     int(geometry["HEIGHT"]) / DIALOG_SIZE[1])

            def click(centre):
                x, y = (round(centre[axis] * scale[axis]) for axis in (0, 1))
                _xdotool("mousemove", "--sync", "--window", window, str(x), str(y), "click", "1")

            for centre, text in ((LISTEN_FIELD_CENTRE, port), (COM_FIELD_CENTRE, com_number)):
                click(centre)
                _xdotool("key", "--clearmodifiers", "ctrl+a")
                _xdotool("type", str(text))
            click(START_LOOP_CENTRE)
            print(f"ready {program.pid}", flush=True)
            wait_for_stop()
            program.terminate()
            return program.wait(TIMEOUT)
        finally:
            processes.stop(program)


def main(argv):
    arguments = argv[1:]
    accessible = "--no-accessibility" not in arguments
    if not accessible:
        arguments.remove("--no-accessibility")
    if arguments == ["--check"]:
        missing = missing_parts(accessible)
        print(", ".join(missing))
        return 1 if missing else 0
    if len(arguments) != 4:
        sys.stderr.write(__doc__)
        return 2
    signal.signal(signal.SIGTERM, _stop)
    signal.signal(signal.SIGINT, _stop)
    run = relay if accessible else relay_without_accessibility
    try:
        return run(os.path.abspath(arguments[0]), int(arguments[1]), int(arguments[2]),
                   arguments[3])
    except Stopped:
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
