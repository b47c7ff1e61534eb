"""What the end-to-end tests share: one desktop (Xvfb and a D-Bus session) per test module, and
per case the program file with a virtual COM port and, when asked, a converter next to it.

The build hands over the files under test through the environment: QV_PROGRAM (the program),
QV_CONVERTER_CRLF and QV_CONVERTER_HEX_TO_BYTES (the example converters), QV_CONVERTER_EXIT (a
converter that ends the program with exit(3)).
"""

import contextlib
import os
import sys
import tempfile
import unittest

from driver import udp
from driver.desktop import Desktop
from driver.program import Program, install
from driver.virtual_com import VirtualCom

PROGRAM = os.environ["QV_PROGRAM"]
CONVERTERS = {
    "crlf": os.environ["QV_CONVERTER_CRLF"],
    "hex_to_bytes": os.environ["QV_CONVERTER_HEX_TO_BYTES"],
    "exit": os.environ["QV_CONVERTER_EXIT"],
}
COM_NUMBER = 5
# Seconds any one step may take, in a sanitizer build on a loaded machine too.
STEP_TIMEOUT = 30

LISTEN_FIELD = "Enter listening port number:"
COM_FIELD = "Enter COM port number :"
BROADCAST = "Enable Recieving boradcast."

_desktop = Desktop()


def setUpModule():  # noqa: N802 (unittest's name)
    _desktop.__enter__()
    unittest.addModuleCleanup(_desktop.close)


class EndToEndCase(unittest.TestCase):
    @contextlib.contextmanager
    def running(self, converter=None, prepare=None, streams_closed=False):
        """The program, copied into a folder of its own with the named example converter as its
        plug-in, with COM_NUMBER mapped to a virtual port; prepare, when given, is called with that
        folder before the program starts; streams_closed starts it without its standard streams.
        Yields (program, com)."""
        with VirtualCom(COM_NUMBER) as com, tempfile.TemporaryDirectory() as folder:
            path = install(PROGRAM, folder, CONVERTERS[converter] if converter else None)
            if prepare is not None:
                prepare(folder)
            with Program(path, com.config_home, STEP_TIMEOUT, streams_closed) as program:
                try:
                    yield program, com
                finally:
                    sys.stderr.write(f"--- program output ---\n{program.output()}")

    def start_loop(self, window):
        """Sets the two ports, presses "Start Loop" and waits until the loop listens. Returns the
        listening port."""
        port = udp.free_port()
        window.set_field(LISTEN_FIELD, str(port))
        window.set_field(COM_FIELD, str(COM_NUMBER))
        window.press("Start Loop")
        window.wait_status("No data yet.", STEP_TIMEOUT)
        return port

    def end_loop(self, window):
        window.press("End Loop")
        window.wait_status("Not Active.", STEP_TIMEOUT)

    def quit(self, program):
        """Presses "quit" and checks that the program ends, and ends well."""
        program.window.press("quit")
        self.assertEqual(program.wait_ended(STEP_TIMEOUT), 0)
