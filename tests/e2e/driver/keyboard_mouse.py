"""Real input through the X server (xdotool, XTEST): keys go to the focused window, clicks to
whatever lies under the pointer, in the order they were made."""

import subprocess

TIMEOUT = 10


def _xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, timeout=TIMEOUT,
                   stdout=subprocess.DEVNULL)


def click(x, y):
    _xdotool("mousemove", "--sync", str(x), str(y), "click", "1")


def click_center(extents):
    x, y, width, height = extents
    click(x + width // 2, y + height // 2)


def type_text(text):
    _xdotool("type", "--delay", "20", text)


def press_key(name):
    """One key by its X name, e.g. "Escape"."""
    _xdotool("key", name)
