#!/usr/bin/env python3
"""Shows Quorvellin at work, with nothing to set up: a virtual COM port (a pseudo-terminal named
COM2 through a device map in a temporary folder), the program on the display (on a virtual one,
Xvfb, when there is none), its loop started through its window as a user would, a few datagrams
sent to it, what came out of the port, and a screenshot of the dialog showing the count.

The window is driven through its accessibility interface, as the end-to-end tests drive it
(tests/e2e/driver).
"""

import argparse
import os
import pathlib
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from driver import udp  # noqa: E402
from driver.desktop import Desktop  # noqa: E402
from driver.program import Program  # noqa: E402
from driver.virtual_com import VirtualCom  # noqa: E402
from driver.wait import wait_until  # noqa: E402

COM_NUMBER = 2
LISTEN_PORT = 2000  # the dialog's default, when it is free
TIMEOUT = 30
DATAGRAMS = [b"Hello from Quorvellin\r\n", b"UDP in, COM out\r\n", b"one datagram, one write\r\n"]


def counted(total):
    """The status text after total bytes, as the dialog writes it."""
    return f"{total} bytes" if total <= 10 * 1024 else f"{total // 1024} KB"


def grab(extents):
    from PIL import ImageGrab

    x, y, width, height = extents
    return ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=os.environ["DISPLAY"])


def save_screenshot(window, path):
    """Saves the dialog once two grabs in a row agree, so that the last paint is in."""
    previous = [None]

    def steady():
        image = grab(window.extents())
        same = previous[0] is not None and image.tobytes() == previous[0].tobytes()
        previous[0] = image
        return image if same else None

    image = wait_until(steady, TIMEOUT, "the dialog to be painted")
    path.parent.mkdir(parents=True, exist_ok=True)
    image.save(path)


def run(program_path, screenshot):
    with Desktop(use_existing_display=True) as desktop, VirtualCom(COM_NUMBER) as com:
        where = "a virtual display (Xvfb)" if desktop.virtual else "the display"
        print(f"COM{COM_NUMBER} is a pseudo-terminal: {com.device_path}")
        print(f"Starting {program_path} on {where} {os.environ['DISPLAY']}")
        with Program(program_path, com.config_home, TIMEOUT) as program:
            window = program.window
            port = udp.free_port(LISTEN_PORT)
            window.set_field("Enter listening port number:", str(port))
            window.set_field("Enter COM port number :", str(COM_NUMBER))
            window.press("Start Loop")
            window.wait_status("No data yet.", TIMEOUT)
            print(f"Loop started: UDP port {port} to COM{COM_NUMBER}")

            for datagram in DATAGRAMS:
                print(f"  sent     {datagram!r}")
            udp.send(port, DATAGRAMS)
            total = sum(len(datagram) for datagram in DATAGRAMS)
            out = com.wait_for(total, TIMEOUT)
            window.wait_status(counted(total), TIMEOUT)
            print(f"COM{COM_NUMBER} received {len(out)} bytes:")
            for line in out.splitlines(keepends=True):
                print(f"  received {line!r}")
            print(f"The dialog shows: Recieved : {window.status()}   "
                  f"DLL converter : {window.converter()}")

            save_screenshot(window, screenshot)
            print(f"Screenshot: {screenshot}")

            window.press("End Loop")
            window.wait_status("Not Active.", TIMEOUT)
            window.press("quit")
            program.wait_ended(TIMEOUT)
            return 0 if out == b"".join(DATAGRAMS) else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", type=pathlib.Path, default=ROOT / "build/shell/Quorvellin")
    parser.add_argument("--screenshot", type=pathlib.Path, default=ROOT / "build/demo.png")
    arguments = parser.parse_args()
    started = time.monotonic()
    result = run(arguments.program.resolve(), arguments.screenshot.resolve())
    print(f"Demo {'done' if result == 0 else 'FAILED'} in {time.monotonic() - started:.1f} s")
    return result


if __name__ == "__main__":
    sys.exit(main())
