#!/usr/bin/env python3
"""Quorvellin.exe end to end under wine64 on an Xvfb display.

The program runs in a throw-away Wine prefix booted on that display (a prefix booted without one
would keep its windows off the screen), from a folder of its own, once without a converter, once
with one copied beside it as Quorvellin.DLL and once with a text file of that name. COM port 7 of
the prefix is a raw pseudo-terminal read here;
datagrams are sent from here to 127.0.0.1. window_driver.exe, a Windows program in the same Wine
session, finds the dialogs, sets the fields, clicks the buttons and reads what the dialogs and
message boxes show. With --screenshots DIR both dialogs are saved there as PNG files. Each
--gtest PROGRAM, a GoogleTest program that needs windows on a display, runs first in the same
session. Exits 0 when every check passed.
"""
import argparse
import contextlib
import os
import pty
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import tty
import zlib

COM_PORT = 7
WINE_FONTS = "/usr/share/wine/fonts"
MISSING_COM_PORT = 9
WAIT_S = 15
VK_ESCAPE = 27
SC_CLOSE = 0xF060
# The first window in a fresh Wine prefix waits while Wine sets up its fonts (20 s seen here).
FIRST_WINDOW_MS = 120000


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Xvfb:
    """A display of its own, its number chosen by the server."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait()


class Line:
    """A raw pseudo-terminal behind the prefix's COM port, collecting what the program writes."""

    def __init__(self, prefix, number):
        self._controller, self._device = pty.openpty()
        tty.setraw(self._device)
        self.link = os.path.join(prefix, "dosdevices", "com%d" % number)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(os.ttyname(self._device), self.link)
        self.data = bytearray()
        self._lock = threading.Lock()
        self._stop = threading.Event()
        # Set: nothing is read, as from a far end that takes nothing.
        self.paused = threading.Event()
        self._reader = threading.Thread(target=self._collect)
        self._reader.start()

    def _collect(self):
        while not self._stop.is_set():
            if self.paused.is_set():
                time.sleep(0.01)
            elif select.select([self._controller], [], [], 0.01)[0]:
                chunk = os.read(self._controller, 65536)
                with self._lock:
                    self.data += chunk

    def wait_for(self, count):
        end = time.monotonic() + WAIT_S
        while time.monotonic() < end:
            with self._lock:
                if len(self.data) >= count:
                    break
            time.sleep(0.01)
        time.sleep(0.1)  # anything beyond the expected bytes would show now
        with self._lock:
            return bytes(self.data)

    def hang_up(self):
        """The far end goes away: writes to the line fail from now on."""
        self._stop.set()
        self._reader.join()
        os.close(self._controller)
        self._controller = None

    def plug_back(self):
        """A new line under the same COM port, as an adapter plugged in again."""
        os.close(self._device)
        self._controller, self._device = pty.openpty()
        tty.setraw(self._device)
        os.symlink(os.ttyname(self._device), self.link + ".next")
        os.rename(self.link + ".next", self.link)
        self._stop = threading.Event()
        self._reader = threading.Thread(target=self._collect)
        self._reader.start()

    def close(self):
        self._stop.set()
        self._reader.join()
        os.remove(self.link)
        os.close(self._device)
        if self._controller is not None:
            os.close(self._controller)


class Driver:
    """window_driver.exe: one command a line, one answer a line."""

    def __init__(self, wine, env, driver):
        self.process = subprocess.Popen([wine, driver], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().rstrip("\r\n")
        check(answer.startswith("ok"), "%s: %s" % (command, answer or "the driver ended"))
        return answer[3:]

    def text_becomes(self, control, expected):
        end = time.monotonic() + WAIT_S
        while True:
            shown = self.ask("get %d" % control)
            if shown == expected or time.monotonic() > end:
                check(shown == expected, "control %d shows %r, not %r" % (control, shown, expected))
                return
            time.sleep(0.05)

    def window_shown(self, title, expected):
        end = time.monotonic() + WAIT_S
        while self.ask('shown "%s"' % title) != expected:
            check(time.monotonic() < end, "%s: shown is not %s" % (title, expected))
            time.sleep(0.05)

    def box(self, expected_text):
        try:
            caption, _, text = self.ask("box").partition("|")
        except Failure:
            raise Failure("no box saying %r" % expected_text)
        check(caption == "Quorvellin", "box captioned %r" % caption)
        check(text.startswith(expected_text), "box says %r, not %r" % (text, expected_text))
        self.ask("answer")

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=WAIT_S)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def bmp_to_png(bmp_path, png_path):
    """The driver's 24-bit bottom-up BMP as an 8-bit RGB PNG."""
    data = open(bmp_path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    row_bytes = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        line = data[offset + (height - 1 - y) * row_bytes:][:width * 3]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::3], line[1::3], line[0::3]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        crc = zlib.crc32(kind + body)
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

    with open(png_path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n"
                  + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


# Datagrams with the bytes a terminal would treat specially, and one of a few kilobytes.
DATAGRAMS = [b"hello", b"line\nbreak\r\n", bytes(range(256)), b"\x00\xff\x1b[0m\x03\x04",
             bytes(i * 7 % 251 for i in range(4000))]


def fake_viewer(folder):
    """A desktop viewer (xdg-open) that writes down what it was asked to open; returns its folder."""
    os.makedirs(folder)
    viewer = os.path.join(folder, "xdg-open")
    with open(viewer, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > %s.part && mv %s.part %s\n' %
                ((os.path.join(folder, "asked"),) * 3))
    os.chmod(viewer, 0o755)
    return folder


def wait_for_file(path, timeout=10.0):
    """The file's text once it is there, or "" after the timeout."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.path.exists(path):
            with open(path) as f:
                return f.read().strip()
        time.sleep(0.05)
    return ""


@contextlib.contextmanager
def program_with_driver(args, env, program, workdir):
    """The program started under Wine in workdir, and the window driver beside it; whichever of
    the two is still running on the way out is ended."""
    process = subprocess.Popen([args.wine, program], env=env, cwd=workdir,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    driver = Driver(args.wine, env, args.driver)
    try:
        yield process, driver
    finally:
        for child in (process, driver.process):
            if child.poll() is None:
                child.kill()
                child.wait()


def run_program(args, env, line, workdir, converter):
    """One run of the program, from start to quit; the first one also shows the failure boxes."""
    program = os.path.join(workdir, "Quorvellin.exe")
    shutil.copy(args.program, program)
    if converter:
        shutil.copy(args.converter, os.path.join(workdir, "Quorvellin.DLL"))
        shutil.copy(args.help_page, os.path.join(workdir, "Quorvellin.html"))
        env = dict(env, PATH=fake_viewer(os.path.join(workdir, "viewer")) + ":" + env["PATH"])
    with program_with_driver(args, env, program, workdir) as (process, driver):
        driver.ask("main %d" % FIRST_WINDOW_MS)
        check(driver.ask("get 1004") == "Press 'Start Loop'", "status line at the start")
        check(driver.ask("get 1007") == ("In use" if converter else "Not found."), "converter")
        check(driver.ask("get 1000") == "2000" and driver.ask("get 1001") == "2", "defaults")
        check(driver.ask("enabled 1003") == "0", "COM settings is disabled")
        # F1: the help engine is asked for the main dialog's topic in the help file named after
        # the program (1 is HELP_CONTEXT), where nothing else is there to show.
        help_file = wine_path(os.path.join(workdir, "Quorvellin.HLP"))
        if not converter:
            check(driver.ask("help Quorvellin").lower() == ("1 0x20066 " + help_file).lower(),
                  "F1 in the main dialog")
        else:
            # No help file, but the help page beside the program: F1 opens the page with the
            # program registered for it, which Wine hands to the desktop's viewer.
            driver.ask("key Quorvellin 112")
            asked = wait_for_file(os.path.join(workdir, "viewer", "asked"))
            check(asked.startswith("file://" + os.path.join(workdir, "Quorvellin.html")),
                  "F1 without a help file opens the page, not %r" % asked)

        if not converter:
            # A refused port field starts nothing; a COM port without a device shows the system's
            # error. Either way the status line stays as it was.
            driver.ask("set 1000 12ab")
            driver.ask("click 1002")
            driver.box("Please enter a whole number")
            driver.ask("set 1000 2000")
            driver.ask("set 1001 %d" % MISSING_COM_PORT)
            driver.ask("click 1002")
            driver.box("Can't open COM port. (error = 2)\\n")
            check(driver.ask("get 1004") == "Press 'Start Loop'", "status after the failures")

        port = free_udp_port()
        driver.ask("set 1000 %d" % port)
        driver.ask("set 1001 %d" % COM_PORT)
        driver.ask("click 1002")
        driver.text_becomes(1004, "No data yet.")

        start = len(line.data)
        expected = b""
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
            for datagram in DATAGRAMS:
                sender.sendto(datagram, ("127.0.0.1", port))
                expected += datagram + (b"\r\n" if converter else b"")
            written = line.wait_for(start + len(expected))[start:]
            check(written == expected, "the line got %d bytes, %s" % (
                len(written), "others than sent" if len(written) == len(expected) else
                "%d expected" % len(expected)))
            received = sum(len(d) for d in DATAGRAMS)
            driver.text_becomes(1004, "%d bytes" % received)

            if not converter:
                # While the loop runs: a second start and quit are refused, About holds the loop.
                driver.ask("click 1002")
                driver.box("Loop already in progress !")
                driver.ask("click 1")
                driver.box("End loop first.")
                driver.ask("syscommand 16")
                check(driver.ask("about") == "owned main-disabled", "About owned, main disabled")
                check(driver.ask('help "About Quorvellin"').lower() ==
                      ("1 0x20064 " + help_file).lower(), "F1 in the About box")
                if args.screenshots:
                    driver.ask('shot "About Quorvellin" %s' % wine_path(
                        os.path.join(workdir, "about.bmp")))
                # Escape in the About box is the dialog manager's cancel.
                driver.ask('key "About Quorvellin" %d' % VK_ESCAPE)
                driver.window_shown("About Quorvellin", "0")
                # While the loop runs, keys in the main dialog are not the dialog manager's.
                driver.ask("key Quorvellin %d" % VK_ESCAPE)
                sender.sendto(b"after About", ("127.0.0.1", port))
                expected += b"after About"
                written = line.wait_for(start + len(expected))[start:]
                check(written == expected, "the loop goes on after the About box")
                if args.screenshots:
                    driver.text_becomes(1004, "%d bytes" % (received + len(b"after About")))
                    driver.ask('shot Quorvellin %s' % wine_path(os.path.join(workdir, "main.bmp")))

            if converter:
                # A line that takes nothing more: the write waits, and "End Loop" still ends it;
                # the datagram it abandoned stays on the status line.
                line.paused.set()
                for _ in range(100):
                    sender.sendto(DATAGRAMS[-1], ("127.0.0.1", port))
                time.sleep(1)
                stalled = driver.ask("get 1004")
                time.sleep(0.5)
                check(driver.ask("get 1004") == stalled != "%d KB" % (
                    (received + 100 * len(DATAGRAMS[-1])) // 1024), "the write waits")
                driver.ask("click 1005")
                driver.text_becomes(1004, "Not Active., 1 lost")
                line.paused.clear()
                # A line whose far end went away: the failed write shows on the status line.
                driver.ask("click 1002")
                driver.text_becomes(1004, "No data yet.")
                line.hang_up()
                sender.sendto(b"lost", ("127.0.0.1", port))
                driver.text_becomes(1004, "Failed to send.")
                # Plugged back in under the same COM port: the loop takes the line back, and the
                # next datagram goes out on it.
                line.plug_back()
                start = len(line.data)
                sender.sendto(b"back", ("127.0.0.1", port))
                check(line.wait_for(start + 6)[start:] == b"back\r\n", "the line that came back")
                driver.text_becomes(1004, "8 bytes, 1 lost")
                # The close box while the loop runs: the loop ends, then the program.
                driver.ask("syscommand %d" % SC_CLOSE)
            else:
                driver.ask("click 1005")
                driver.text_becomes(1004, "Not Active.")
                driver.ask("click 1")
        process.wait(timeout=WAIT_S)
        driver.close()
    if args.screenshots and not converter:
        bmp_to_png(os.path.join(workdir, "main.bmp"),
                   os.path.join(args.screenshots, "main_dialog_windows.png"))
        bmp_to_png(os.path.join(workdir, "about.bmp"),
                   os.path.join(args.screenshots, "about_box_windows.png"))


def run_with_broken_converter(args, env, workdir):
    """A Quorvellin.DLL that is no library: the dialog shows "Not found." and, once it is up, a box
    that names the file, the system's reason and the fix."""
    program = os.path.join(workdir, "Quorvellin.exe")
    shutil.copy(args.program, program)
    converter = os.path.join(workdir, "Quorvellin.DLL")
    with open(converter, "w") as f:
        f.write("not a library\n")
    with program_with_driver(args, env, program, workdir) as (process, driver):
        driver.ask("main %d" % FIRST_WINDOW_MS)
        caption, _, text = driver.ask("box").partition("|")
        check(caption == "Quorvellin", "box captioned %r" % caption)
        expected = (wine_path(converter) + " was not loaded: it is not a loadable library (",
                    "). Replace it with a converter library built for this system.")
        check(text.lower().startswith(expected[0].lower()) and text.endswith(expected[1]),
              "the box says %r" % text)
        driver.ask("answer")
        check(driver.ask("get 1007") == "Not found.", "converter status")
        driver.ask("click 1")
        process.wait(timeout=WAIT_S)
        driver.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--converter", required=True)
    parser.add_argument("--help-page", required=True)
    parser.add_argument("--screenshots")
    parser.add_argument("--gtest", action="append", default=[])
    args = parser.parse_args()

    started = time.monotonic()
    xvfb = Xvfb()
    prefix = tempfile.mkdtemp(prefix="qv-wine-e2e-")
    # No Mono or Gecko installer prompts: the program needs neither.
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", DISPLAY=xvfb.display,
               WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run([args.wine, "wineboot", "-i"], env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Wine's own fonts (fonts-wine), MS Sans Serif among them: without them in the prefix the
    # dialogs are drawn, and their texts measured, in a wider stand-in.
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    for name in os.listdir(WINE_FONTS):
        shutil.copy(os.path.join(WINE_FONTS, name), fonts)
    line = Line(prefix, COM_PORT)
    status = 0
    try:
        # A bare X server has no window manager: Wine places the windows and draws their frames
        # itself, and waits for no manager to take a hidden window away.
        settings = os.path.join(prefix, "no_window_manager.reg")
        with open(settings, "w") as f:
            f.write('REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n'
                    '"Decorated"="N"\n"Managed"="N"\n')
        subprocess.run([args.wine, "reg", "import", wine_path(settings)], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Web pages open with the system's browser, as on every Windows; without its own browser
        # (left out above), the prefix has no such association.
        subprocess.run([args.wine, "reg", "add", "HKCR\\.html", "/ve", "/d", "htmlfile", "/f"],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for program in args.gtest:
            if subprocess.run([args.wine, program], env=env, timeout=300).returncode != 0:
                print("FAILED %s" % os.path.basename(program))
                status = 1
        runs = (("without a converter",
                 lambda workdir: run_program(args, env, line, workdir, False)),
                ("with Quorvellin.DLL",
                 lambda workdir: run_program(args, env, line, workdir, True)),
                ("with a Quorvellin.DLL that is no library",
                 lambda workdir: run_with_broken_converter(args, env, workdir)))
        for name, run in runs:
            workdir = tempfile.mkdtemp(prefix="qv-e2e-")
            try:
                run(workdir)
                print("passed: %s" % name)
            except (Failure, subprocess.TimeoutExpired) as failure:
                print("FAILED %s: %s" % (name, failure))
                status = 1
            finally:
                shutil.rmtree(workdir, ignore_errors=True)
    finally:
        line.close()
        subprocess.run([os.path.join(os.path.dirname(args.wine), "wineserver"), "-k"], env=env)
        shutil.rmtree(prefix, ignore_errors=True)
        xvfb.close()
    print("took %.1f s" % (time.monotonic() - started))
    return status


if __name__ == "__main__":
    sys.exit(main())
