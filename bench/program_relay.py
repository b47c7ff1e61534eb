#!/usr/bin/env python3
"""The program file as a relay for the relay benchmark, started as the other relays are.

Starts a desktop for it (Xvfb when there is no display, and a private D-Bus session), the program
with XDG_CONFIG_HOME at CONFIG_HOME (whose device map names the benchmark's pseudo-terminal
COM<COM>), sets its listening port and COM port through its window and clicks "Start Loop". Then
writes "ready <the program's process id>" to stdout and waits for SIGTERM, on which it ends the
loop and the program and everything it started.

    program_relay.py [--no-accessibility | --wine PREFIX] PROGRAM COM PORT CONFIG_HOME
    program_relay.py [--no-accessibility | --wine PREFIX] --check
                  says what is missing to run it here, exits 1 if anything is

The window is driven through its accessibility interface, as the end-to-end tests drive it
(tests/e2e/driver), with the program's accessibility bridge on, as a screen reader would have it.
With --no-accessibility the bridge stays off, as on most desktops: the window is driven with
xdotool's clicks and keys alone, and the program is ended with SIGTERM, which it answers by ending
the loop and closing.

With --wine PREFIX, PROGRAM is the Windows program file, run by wine64 in the Wine prefix PREFIX
(made on first use, with Wine's own fonts, and kept for the next run), its COM<COM> the same
pseudo-terminal through the prefix's device map. Its window is driven with xdotool's keys, and the
program and the Wine session it started are ended when the run ends.
"""

import functools
import os
import shutil
import signal
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

TIMEOUT = 60  # for each step of starting and ending; a loaded machine is slow
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
WINE_FONTS = "/usr/share/wine/fonts"


class Stopped(Exception):
    """SIGTERM or SIGINT arrived."""


def _stop(signum, frame):
    raise Stopped()


# Template 102 in dialog units: the dialog's size, and the centres of the controls clicked.
DIALOG_SIZE = (147, 158)
LISTEN_FIELD_CENTRE = (123, 49)
COM_FIELD_CENTRE = (122.5, 65)
START_LOOP_CENTRE = (80, 132)


def missing_parts(accessible, wine):
    """What this machine lacks to run the program on a desktop of its own."""
    needed = ["dbus-daemon", "setpriv"]
    if not os.environ.get("DISPLAY"):
        needed.append("Xvfb")
    if not accessible:
        needed.append("xdotool")
    if wine:
        needed.append(WINE)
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


def run_driven_with_xdotool(argv, environment, drive):
    """Starts argv, hands drive() its dialog's window once it shows, says the program is ready,
    and ends it with SIGTERM once this wrapper is stopped; returns its exit status."""
    from driver import processes

    program = processes.spawn(argv, env=environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        drive(_xdotool("search", "--sync", "--onlyvisible", "--pid", str(program.pid),
                       "--name", "^Quorvellin$").split()[0])
        print(f"ready {program.pid}", flush=True)
        wait_for_stop()
        program.terminate()
        return program.wait(TIMEOUT)
    finally:
        processes.stop(program)


def relay_without_accessibility(program_path, com_number, port, config_home):
    from driver.desktop import Desktop

    def drive(window):
        geometry = dict(line.split("=", 1) for line in
                        _xdotool("getwindowgeometry", "--shell", window).split())
        scale = (int(geometry["WIDTH"]) / DIALOG_SIZE[0], int(geometry["HEIGHT"]) / DIALOG_SIZE[1])

        def click(centre):
            x, y = (round(centre[axis] * scale[axis]) for axis in (0, 1))
            _xdotool("mousemove", "--sync", "--window", window, str(x), str(y), "click", "1")

        for centre, text in ((LISTEN_FIELD_CENTRE, port), (COM_FIELD_CENTRE, com_number)):
            click(centre)
            _xdotool("key", "--clearmodifiers", "ctrl+a")
            _xdotool("type", str(text))
        click(START_LOOP_CENTRE)

    with Desktop(use_existing_display=True):
        environment = dict(os.environ, XDG_CONFIG_HOME=config_home, QT_QPA_PLATFORM="xcb")
        environment.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        return run_driven_with_xdotool([program_path], environment, drive)


def wine_environment(prefix):
    # No Mono or Gecko installer prompts: the program needs neither.
    return dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")


def make_wine_prefix(prefix):
    """A Wine prefix with Wine's own fonts, as a Windows system has its fonts: without them the
    dialog is drawn in a wider stand-in. Made beside its final place and moved there whole, so a
    run that is stopped half-way leaves no half-made prefix behind."""
    if os.path.isdir(prefix):
        return
    making = prefix + ".making"
    shutil.rmtree(making, ignore_errors=True)
    environment = wine_environment(making)
    subprocess.run([WINE, "wineboot", "-i"], env=environment, check=True, timeout=TIMEOUT,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    fonts = os.path.join(making, "drive_c", "windows", "Fonts")
    for name in os.listdir(WINE_FONTS):
        shutil.copy(os.path.join(WINE_FONTS, name), fonts)
    # Its server writes the registry out as it ends.
    subprocess.run([WINESERVER, "-k"], env=environment, check=False, timeout=TIMEOUT)
    subprocess.run([WINESERVER, "-w"], env=environment, check=False, timeout=TIMEOUT)
    os.rename(making, prefix)


def relay_under_wine(prefix, program_path, com_number, port, config_home):
    from driver.desktop import Desktop

    def drive(window):
        _xdotool("windowfocus", "--sync", window)
        # The dialog starts with "quit" focused; Tab selects a field's whole text as it enters
        # it, and Space presses the focused button.
        for text in (port, com_number):
            _xdotool("key", "Tab")
            _xdotool("type", str(text))
        _xdotool("key", "Tab", "space")

    # The Wine session (its server, desktop and device processes) lives on this run's display,
    # so it ends with the run: the next run may have another display.
    with Desktop(use_existing_display=True):
        # A prefix made without a display would keep its windows off the screen.
        make_wine_prefix(prefix)
        # The run's device map names the benchmark's pseudo-terminal; the prefix's map names it
        # too.
        device = os.readlink(os.path.join(config_home, "quorvellin", "dosdevices",
                                          "com%d" % com_number))
        link = os.path.join(prefix, "dosdevices", "com%d" % com_number)
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(device, link)
        environment = wine_environment(prefix)
        try:
            # Wine's session (its services, desktop and the prefix's update check) starts with
            # the first program and takes a few seconds; it is up before the program starts, as
            # Windows is up before a user starts a program.
            subprocess.run([WINE, "wineboot"], env=environment, check=True, timeout=TIMEOUT,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            return run_driven_with_xdotool([WINE, program_path], environment, drive)
        finally:
            subprocess.run([WINESERVER, "-k"], env=environment, check=False, timeout=TIMEOUT)
            os.remove(link)


def main(argv):
    arguments = argv[1:]
    accessible = "--no-accessibility" not in arguments
    if not accessible:
        arguments.remove("--no-accessibility")
    prefix = None
    if "--wine" in arguments:
        at = arguments.index("--wine")
        if at + 1 >= len(arguments):
            sys.stderr.write(__doc__)
            return 2
        prefix = os.path.abspath(arguments[at + 1])
        del arguments[at:at + 2]
    if arguments == ["--check"]:
        missing = missing_parts(accessible and prefix is None, prefix is not None)
        print(", ".join(missing))
        return 1 if missing else 0
    if len(arguments) != 4:
        sys.stderr.write(__doc__)
        return 2
    signal.signal(signal.SIGTERM, _stop)
    signal.signal(signal.SIGINT, _stop)
    if prefix is not None:
        run = functools.partial(relay_under_wine, prefix)
    else:
        run = relay if accessible else relay_without_accessibility
    try:
        return run(os.path.abspath(arguments[0]), int(arguments[1]), int(arguments[2]),
                   arguments[3])
    except Stopped:
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
