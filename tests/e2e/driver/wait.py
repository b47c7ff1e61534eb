"""Waiting for a condition with a deadline: the driver polls, it never sleeps a fixed time."""

import time

POLL_INTERVAL = 0.01


def wait_until(condition, timeout, what):
    """Returns condition()'s first true value; raises TimeoutError naming `what` when none came."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"waited {timeout} s for {what}")
        time.sleep(POLL_INTERVAL)
