"""Datagrams through the running program to its COM port, with and without a converter."""

import unittest
from dataclasses import dataclass

from driver import udp
from e2e_case import STEP_TIMEOUT, EndToEndCase, setUpModule  # noqa: F401 (unittest's hook)


def pattern(size, salt):
    """size bytes that differ from any other salt's, so that a swap or a shift shows."""
    return bytes((salt + index) % 251 for index in range(size))


@dataclass
class Case:
    name: str
    converter: str | None
    datagrams: list
    written: bytes
    status: str  # counts the bytes received, before any conversion
    converter_state: str


PLAIN = [pattern(100, 1), b"", pattern(1, 2), pattern(1472, 3), pattern(65507, 4)]

CASES = [
    Case("without a converter", None, PLAIN, b"".join(PLAIN), "65 KB", "Not found."),
    # An empty datagram reads as nothing waiting: it never reaches the converter.
    Case("form A converter (crlf)", "crlf", [b"abc", b"", b"x" * 1000],
         b"abc\r\n" + b"x" * 1000 + b"\r\n", "1003 bytes", "In use"),
    Case("form B converter (hex_to_bytes)", "hex_to_bytes", [b"48 65 6c 6c 6f", b"zz", b"0a"],
         b"Hello" + b"\n", "18 bytes", "In use"),
]


class RelayTest(EndToEndCase):
    def test_relays_every_datagram_byte_exact_and_in_order(self):
        for case in CASES:
            with self.subTest(case.name), self.running(case.converter) as (program, com):
                window = program.window
                self.assertEqual(window.converter(), case.converter_state)
                self.assertEqual(window.status(), "Press 'Start Loop'")
                port = self.start_loop(window)
                udp.send(port, case.datagrams)
                com.wait_for(len(case.written), STEP_TIMEOUT)
                window.wait_status(case.status, STEP_TIMEOUT)
                self.end_loop(window)
                self.assertEqual(com.settled(), case.written)
                self.quit(program)

    def test_a_second_loop_relays_after_the_first_ended(self):
        with self.running() as (program, com):
            window = program.window
            for salt in (1, 2):
                port = self.start_loop(window)
                udp.send(port, [pattern(300, salt)])
                com.wait_for(300, STEP_TIMEOUT)
                window.wait_status("300 bytes", STEP_TIMEOUT)
                self.end_loop(window)
                self.assertEqual(com.settled(), pattern(300, salt))
                com.clear()
            self.quit(program)

    def test_a_burst_ends_with_its_total_on_the_status_line(self):
        # Far more changes than display frames: the status line shows them once per frame, and
        # what assistive technology reads at the end is the last one.
        datagrams = [pattern(100, salt) for salt in range(200)]
        with self.running() as (program, com):
            window = program.window
            port = self.start_loop(window)
            udp.send(port, datagrams)
            com.wait_for(len(datagrams) * 100, STEP_TIMEOUT)
            window.wait_status("19 KB", STEP_TIMEOUT)
            self.end_loop(window)
            self.assertEqual(com.settled(), b"".join(datagrams))
            self.quit(program)

    def test_started_without_standard_streams_writes_only_the_datagrams_to_the_line(self):
        # As some supervisors start a program: descriptors 0-2 are the program's own, on the null
        # device, so that neither the line nor anything else of its takes them.
        with self.running(streams_closed=True) as (program, com):
            window = program.window
            port = self.start_loop(window)
            self.assertEqual(program.standard_streams(), ["/dev/null"] * 3)
            udp.send(port, PLAIN)
            com.wait_for(len(b"".join(PLAIN)), STEP_TIMEOUT)
            window.wait_status("65 KB", STEP_TIMEOUT)
            self.end_loop(window)
            self.quit(program)
            self.assertEqual(com.settled(), b"".join(PLAIN))


if __name__ == "__main__":
    unittest.main()
