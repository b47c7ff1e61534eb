"""The desktop the program runs on: an X display and a D-Bus session bus, with the accessibility
bus that D-Bus starts on demand. Xvfb and a private bus are started unless the caller asks to use
a display that is already there."""

import os
import select
import shutil
import subprocess
import tempfile
import time

from . import processes

START_TIMEOUT = 20.0
SCREEN = "800x600x24"


def _read_line(stream, timeout, what):
    """One line from a child's pipe, waiting at most timeout seconds for it."""
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([stream], [], [], remaining)[0]:
            raise TimeoutError(f"{what} did not start within {timeout} s")
        chunk = os.read(stream.fileno(), 256)
        if not chunk:
            raise RuntimeError(f"{what} ended while starting")
        line += chunk
    return line.decode().strip()


class Desktop:
    """Sets DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR in this process's environment
    (those it does not find there, on a display already there), which the programs started later
    inherit. A context manager: leaving it ends what it started and every process those left
    behind."""

    def __init__(self, use_existing_display=False):
        self._use_existing = use_existing_display and bool(os.environ.get("DISPLAY"))
        self._children = []
        self._runtime_dir = None
        self.virtual = False

    def __enter__(self):
        processes.become_subreaper()
        try:
            if not self._use_existing or not os.environ.get("XDG_RUNTIME_DIR"):
                self._runtime_dir = tempfile.mkdtemp(prefix="qv-runtime-")
                os.environ["XDG_RUNTIME_DIR"] = self._runtime_dir
            if not self._use_existing:
                os.environ.pop("AT_SPI_BUS_ADDRESS", None)
                os.environ["DISPLAY"] = self._start_xvfb()
                self.virtual = True
            if not self._use_existing or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
                os.environ["DBUS_SESSION_BUS_ADDRESS"] = self._start_session_bus()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for child in reversed(self._children):
            processes.stop(child)
        self._children.clear()
        processes.end_orphans()
        if self._runtime_dir:
            shutil.rmtree(self._runtime_dir, ignore_errors=True)
            self._runtime_dir = None

    def _start_xvfb(self):
        # Xvfb picks a free display number and writes it to the pipe once it takes clients.
        reader, writer = os.pipe()
        try:
            self._children.append(processes.spawn(
                # -noreset: a server that resets when its last client leaves refuses the next
                # program for a moment.
                ["Xvfb", "-displayfd", str(writer), "-screen", "0", SCREEN, "-dpi", "96",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(writer,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            os.close(writer)
            writer = -1
            with os.fdopen(reader, "rb", buffering=0) as stream:
                reader = -1
                return ":" + _read_line(stream, START_TIMEOUT, "Xvfb")
        finally:
            for fd in (reader, writer):
                if fd >= 0:
                    os.close(fd)

    def _start_session_bus(self):
        bus = processes.spawn(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        self._children.append(bus)
        with bus.stdout:
            return _read_line(bus.stdout, START_TIMEOUT, "the D-Bus session bus")
