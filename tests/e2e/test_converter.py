"""A converter that is there but is not loaded: the dialog opens with "Not found." and, once, a
warning box over it that names the file, the reason and the fix."""

import os
import shutil
import unittest

from driver import udp
from driver.program import CONVERTER_FILE
from driver.wait import wait_until
from e2e_case import (CONVERTERS, STEP_TIMEOUT, EndToEndCase,
                      setUpModule)  # noqa: F401 (unittest's hook)


def text_file(folder):
    with open(os.path.join(folder, CONVERTER_FILE), "w") as f:
        f.write("not a library\n")


def group_writable(folder):
    path = os.path.join(folder, CONVERTER_FILE)
    shutil.copy2(CONVERTERS["crlf"], path)
    os.chmod(path, 0o775)


CASES = (
    ("a text file", text_file, "it is not a loadable library (file too short). Replace it with "
     "a converter library built for this system."),
    ("a group-writable library", group_writable,
     "it is writable by group or others. Run: chmod go-w {file}"),
)


class ConverterWarningTest(EndToEndCase):
    def test_a_converter_not_loaded_is_told_once_at_the_start(self):
        for name, prepare, reason in CASES:
            with self.subTest(name), self.running(prepare=prepare) as (program, com):
                window = program.window
                box = window.wait_message_box(STEP_TIMEOUT)
                # The program runs from its real folder, as the loader sees it.
                folder = os.path.dirname(os.path.realpath(f"/proc/{program.process.pid}/exe"))
                file = os.path.join(folder, CONVERTER_FILE)
                self.assertEqual(box.caption, "Quorvellin")
                self.assertEqual(box.text, f"{file} was not loaded: " + reason.format(file=file))
                self.assertEqual(window.converter(), "Not found.")
                box.press_ok()
                wait_until(lambda: window.message_box() is None, STEP_TIMEOUT, "the box to close")
                # Datagrams go out as received, and the box does not come again.
                port = self.start_loop(window)
                udp.send(port, [b"as sent"])
                self.assertEqual(com.wait_for(7, STEP_TIMEOUT), b"as sent")
                self.end_loop(window)
                self.assertIsNone(window.message_box())
                self.quit(program)


if __name__ == "__main__":
    unittest.main()
