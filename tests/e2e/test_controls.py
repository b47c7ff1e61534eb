"""The dialog's guards while a loop runs (quitting is refused, typed keys are dropped), Escape
closing it when idle, and every way the program can end giving the line back."""

import os
import resource
import signal
import unittest
from unittest import mock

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

    def test_every_way_out_gives_the_line_back(self):
        # kill, Ctrl+C in the terminal, a logout, or any other signal that would only end the
        # program: the loop ends, and the program ends well. A signal that would dump core (Ctrl+\,
        # a CPU-time limit, which the spinning loop reaches) and a converter calling exit() end it
        # their own way. Either way the line gets its own settings back and loses its exclusive
        # flag, so the next start can open it.
        def cpu_limit(program):
            pid = program.process.pid
            used = _cpu_seconds(pid)
            _, hard = resource.prlimit(pid, resource.RLIMIT_CPU)
            resource.prlimit(pid, resource.RLIMIT_CPU, (int(used) + 1, hard))

        def kill_with(signal_number):
            return lambda program: program.process.send_signal(signal_number)

        rows = (
            ("SIGTERM", None, kill_with(signal.SIGTERM), 0),
            ("SIGINT", None, kill_with(signal.SIGINT), 0),
            ("SIGHUP", None, kill_with(signal.SIGHUP), 0),
            ("SIGUSR1", None, kill_with(signal.SIGUSR1), 0),
            ("SIGALRM", None, kill_with(signal.SIGALRM), 0),
            ("SIGQUIT", None, kill_with(signal.SIGQUIT), -signal.SIGQUIT),
            ("CPU-time limit", None, cpu_limit, -signal.SIGXCPU),
            ("converter calls exit()", "exit", None, 3),
        )
        # exit() skips the toolkit's teardown, so a sanitizer build's leak check at exit would
        # report the libraries' state and change the exit status; the line is what is checked.
        no_leak_check = {}
        if os.environ.get("QV_SANITIZED") == "1":
            no_leak_check["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        for name, converter, end, status in rows:
            environment = no_leak_check if converter == "exit" else {}
            with self.subTest(name), mock.patch.dict(os.environ, environment), \
                    self.running(converter) as (program, com):
                before = com.line_settings()
                port = self.start_loop(program.window)
                self.assertNotEqual(com.line_settings(), before)
                self.assertTrue(com.exclusive())
                # No core file from the signals that would write one.
                resource.prlimit(program.process.pid, resource.RLIMIT_CORE, (0, 0))
                if converter is None:
                    udp.send(port, [b"last words"])
                    self.assertEqual(com.wait_for(10, STEP_TIMEOUT), b"last words")
                    end(program)
                else:
                    udp.send(port, [b"the end"])
                self.assertEqual(program.wait_ended(STEP_TIMEOUT), status)
                self.assertEqual(com.line_settings(), before)
                self.assertFalse(com.exclusive())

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


def _cpu_seconds(pid):
    """Processor time the process has used so far, user and system."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


if __name__ == "__main__":
    unittest.main()
