"""A pseudo-terminal standing in for a serial port.

The terminal's device side is named COM<number> through the device map of a temporary
XDG_CONFIG_HOME, and left in the terminal's default mode, as a real port would be. A reader thread
collects what the program writes, so a large write never stalls it on a full terminal buffer.
"""

import fcntl
import os
import select
import shutil
import struct
import tempfile
import termios
import threading

from .wait import wait_until

# _IOR('T', 0x40, int): Linux's query of a terminal's exclusive flag (Python's termios lacks it).
TIOCGEXCL = 0x80045440


class VirtualCom:
    def __init__(self, number):
        self.number = number
        self.config_home = tempfile.mkdtemp(prefix="qv-config-")
        self._controller, self._device = os.openpty()
        self.device_path = os.ttyname(self._device)
        device_map = os.path.join(self.config_home, "quorvellin", "dosdevices")
        os.makedirs(device_map)
        os.symlink(self.device_path, os.path.join(device_map, f"com{number}"))
        self._bytes = bytearray()
        self._lock = threading.Lock()
        self._stop_reader, self._stop_writer = os.pipe()
        self._reader = threading.Thread(target=self._collect, daemon=True)
        self._reader.start()

    def close(self):
        os.write(self._stop_writer, b"x")
        self._reader.join()
        for fd in (self._stop_reader, self._stop_writer, self._device, self._controller):
            os.close(fd)
        shutil.rmtree(self.config_home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _collect(self):
        while True:
            ready = select.select([self._controller, self._stop_reader], [], [])[0]
            if self._stop_reader in ready:
                return
            # Read and kept under the lock, so that settled() never sees bytes in flight.
            with self._lock:
                self._bytes += os.read(self._controller, 65536)

    def _pending(self):
        """Bytes written by the program that the reader has not taken from the terminal yet."""
        return struct.unpack("i", fcntl.ioctl(self._controller, termios.FIONREAD, b"\0" * 4))[0]

    def line_settings(self):
        """The terminal settings of the line, as the program finds or leaves them."""
        return termios.tcgetattr(self._device)

    def exclusive(self):
        """Whether the line refuses further opens (TIOCEXCL), as the program leaves it."""
        return struct.unpack("i", fcntl.ioctl(self._device, TIOCGEXCL, b"\0" * 4))[0] != 0

    def received(self):
        with self._lock:
            return bytes(self._bytes)

    def wait_for(self, count, timeout, what="output"):
        """Everything received, once at least count bytes are there."""
        try:
            wait_until(lambda: len(self.received()) >= count, timeout,
                       f"{count} bytes of {what} on COM{self.number}")
        except TimeoutError as error:
            got = self.received()
            raise TimeoutError(f"{error}; got {len(got)}: {got[:64]!r}") from None
        return self.received()

    def settled(self):
        """Everything the program wrote so far; for use once it has stopped writing."""
        def complete():
            with self._lock:
                return (bytes(self._bytes),) if self._pending() == 0 else None
        return wait_until(complete, 5.0, f"COM{self.number} to be read empty")[0]

    def clear(self):
        with self._lock:
            self._bytes.clear()
