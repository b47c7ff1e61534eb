"""The dialog's guards while a loop runs (quitting is refused, typed keys are dropped), Escape
closing it when idle, and termination signals ending it the normal way."""

import os
import resource
import signal
import unittest

from driver import keyboard_mouse, udp
from driver.wait import wait_until
from e2e_case import (BROADCAST, COM_FIELD, COM_NUMBER, LISTEN_FIELD, STEP_TIMEOUT,
                      EndToEndCase, setUpModule)  # noqa: F401 (unittest's hook)


class ControlsTest(EndToEndCase):
    def test_quit_during_a_loop_asks_to_end_the_loop_first(self):
        with self.running() as (program, com):
            window = program.window
            port = self.start_loop(window)
            window.press("quit")
            box = window.wait_message_box(STEP_TIMEOUT)
            self.assertEqual((box.caption, box.text), ("Quorvellin", "End loop first."))
            box.press_ok()
            wait_until(lambda: window.message_box() is None, STEP_TIMEOUT, "the box to close")
            # The loop goes on.
            udp.send(port, [b"still relaying"])
            self.assertEqual(com.wait_for(14, STEP_TIMEOUT), b"still relaying")
            window.wait_status("14 bytes", STEP_TIMEOUT)
            self.end_loop(window)
            self.quit(program)

    def test_typing_into_a_field(self):
        # Keys, then a click: the X server delivers them in that order, so once the click has
        # toggled the check box the keys before it were handled (or dropped).
        for during_loop, shown in ((False, f"{COM_NUMBER}77"), (True, str(COM_NUMBER))):
            with self.subTest(during_loop=during_loop), self.running() as (program, com):
                window = program.window
                if during_loop:
                    port = self.start_loop(window)
                else:
                    window.set_field(COM_FIELD, str(COM_NUMBER))
                keyboard_mouse.click_center(window.extents("text", COM_FIELD))
                keyboard_mouse.type_text("77")
                keyboard_mouse.click_center(window.extents("check box", BROADCAST))
                wait_until(lambda: window.checked(BROADCAST), STEP_TIMEOUT, "the check box")
                self.assertEqual(window.field(COM_FIELD), shown)
                if during_loop:
                    udp.send(port, [b"to COM5"])
                    self.assertEqual(com.wait_for(7, STEP_TIMEOUT), b"to COM5")
                    self.end_loop(window)
                    self.assertEqual(window.field(COM_FIELD), shown)
                self.quit(program)

    def test_escape_when_idle_ends_the_program(self):
        # The cancel command closes the dialog without reading the fields, and the process ends.
        with self.running() as (program, com):
            window = program.window
            window.set_field(COM_FIELD, "not a number")
            # Focus by a click elsewhere than the other cases click: xdotool waits for the
            # pointer to move, which it does not when it is already there.
            keyboard_mouse.click_center(window.extents("text", LISTEN_FIELD))
            keyboard_mouse.press_key("Escape")
            self.assertEqual(program.wait_ended(STEP_TIMEOUT), 0)

    def test_a_termination_signal_gives_the_line_back(self):
        # kill, Ctrl+C in the terminal, a logout: the loop ends, the line gets its own settings
        # back, and the program ends well.
        for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signal_number.name), self.running() as (program, com):
                before = com.line_settings()
                port = self.start_loop(program.window)
                self.assertNotEqual(com.line_settings(), before)
                udp.send(port, [b"last words"])
                self.assertEqual(com.wait_for(10, STEP_TIMEOUT), b"last words")
                program.process.send_signal(signal_number)
                self.assertEqual(program.wait_ended(STEP_TIMEOUT), 0)
                self.assertEqual(com.line_settings(), before)

    @unittest.skipIf(os.environ.get("QV_SANITIZED") == "1",
                     "the sanitizers' own checks need descriptors of their own")
    def test_a_start_without_descriptors_fails_with_its_box(self):
        # One descriptor left: the COM port opens, the socket cannot. The port is given back and
        # the box shows, though it needs descriptors of its own to be drawn.
        with self.running() as (program, com):
            window = program.window
            window.set_field(LISTEN_FIELD, str(udp.free_port()))
            window.set_field(COM_FIELD, str(COM_NUMBER))
            pid = program.process.pid
            highest = max(int(fd) for fd in os.listdir(f"/proc/{pid}/fd"))
            soft, hard = resource.prlimit(pid, resource.RLIMIT_NOFILE)
            resource.prlimit(pid, resource.RLIMIT_NOFILE, (highest + 2, hard))
            window.press("Start Loop")
            box = window.wait_message_box(STEP_TIMEOUT)
            self.assertEqual(box.text.splitlines()[0], "Can't create UDP socket.")
            self.assertIn("Too many open files", box.text)
            held = [os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")]
            self.assertNotIn(com.device_path, held)
            resource.prlimit(pid, resource.RLIMIT_NOFILE, (soft, hard))
            box.press_ok()
            window.wait_status("Not Active.", STEP_TIMEOUT)
            self.quit(program)


if __name__ == "__main__":
    unittest.main()
