"""The built program file, run on the desktop's display with its accessibility interface on."""

import os
import shutil
import subprocess
import tempfile

from . import processes
from .program_window import ProgramWindow
from .wait import wait_until

TITLE = "Quorvellin"
# The name the program looks for its converter under, next to its own file.
CONVERTER_FILE = "Quorvellin.so"


def install(program, directory, converter=None):
    """Copies the program into directory, with converter (a shared object) as its converter
    plug-in when given. Returns the copy's path."""
    copy = shutil.copy2(program, os.path.join(directory, os.path.basename(program)))
    if converter is not None:
        shutil.copy2(converter, os.path.join(directory, CONVERTER_FILE))
    return copy


# Starts the program with its standard input, output and error closed, as some supervisors do.
WITHOUT_STANDARD_STREAMS = ["sh", "-c", 'exec "$0" "$@" <&- >&- 2>&-']


class Program:
    """Starts the program with XDG_CONFIG_HOME at config_home and waits for its window; with
    streams_closed, without its standard streams (it then has no output). A context manager:
    leaving it ends the program if it still runs."""

    def __init__(self, path, config_home, timeout, streams_closed=False):
        self._log = tempfile.TemporaryFile()
        environment = dict(os.environ, XDG_CONFIG_HOME=config_home, QT_QPA_PLATFORM="xcb",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        argv = (WITHOUT_STANDARD_STREAMS if streams_closed else []) + [path]
        self.process = processes.spawn(argv, env=environment, stdin=subprocess.DEVNULL,
                                       stdout=self._log, stderr=subprocess.STDOUT)
        try:
            self.window = ProgramWindow.find(self.process.pid, TITLE, timeout,
                                             lambda: self.process.poll() is None)
        except Exception as error:
            output = self.output()
            self.close()
            raise RuntimeError(f"{error} (exit status {self.process.returncode}); its output:\n"
                               f"{output}") from error

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        processes.stop(self.process)
        self._log.close()

    def wait_ended(self, timeout):
        """The program's exit status, once it has ended."""
        wait_until(lambda: self.process.poll() is not None, timeout, "the program to end")
        return self.process.returncode

    def standard_streams(self):
        """What the program's descriptors 0, 1 and 2 lead to ("/dev/null", "socket:[…]")."""
        return [os.readlink(f"/proc/{self.process.pid}/fd/{fd}") for fd in range(3)]

    def output(self):
        """What the program wrote to its standard output and error so far."""
        self._log.seek(0)
        return self._log.read().decode(errors="replace")
