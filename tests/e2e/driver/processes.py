"""Child processes that never outlive the driver.

Each child is started through setpriv so that the kernel kills it when the driver dies, and the
driver is a child subreaper: daemons that its children start and leave behind (the accessibility
bus, its registry) become the driver's children, and end_orphans() ends and reaps them.
"""

import ctypes
import os
import signal
import subprocess
import time

PR_SET_CHILD_SUBREAPER = 36
STOP_TIMEOUT = 5.0


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def spawn(argv, **popen_args):
    """Starts argv as a child that the kernel kills with SIGKILL should the driver die first."""
    return subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "--", *argv], **popen_args)


def stop(process):
    """Ends a child: SIGTERM, then SIGKILL when it has not gone within STOP_TIMEOUT."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(STOP_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _children():
    """The ids of the driver's living children, read from /proc."""
    me = os.getpid()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # Fields after the command name: state, parent id, ...
        if int(fields[1]) == me and fields[0] != "Z":
            found.append(int(entry))
    return found


def _reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def end_orphans():
    """Ends every child the driver still has (SIGTERM, then SIGKILL) and reaps them all."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in _children():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + STOP_TIMEOUT
        while time.monotonic() < deadline:
            _reap()
            if not _children():
                return
            time.sleep(0.01)
    _reap()
