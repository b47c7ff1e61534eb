"""The README's first relay as a newcomer types it: its own command lines, taken from the README,
typed one after another into one bash in a home folder of their own, with the program on PATH as
the package puts it there; the test's one part is the click on "Start Loop". What the far end of
the cable prints is what the README says it prints, and the cable's ends are in a folder that no
other user can write to. It runs in a network of its own, where the README's port is free."""

import contextlib
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import e2e_case
from driver.network import enter_own_network
from driver.program import TITLE
from driver.program_window import ProgramWindow
from driver.wait import wait_until
from e2e_case import PROGRAM, STEP_TIMEOUT, EndToEndCase

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
SECTION = "## A first relay in five commands"


def setUpModule():  # noqa: N802 (unittest's name)
    # The README's port 2000 is the dialog's default, which other tests and programs use too.
    enter_own_network()
    e2e_case.setUpModule()


def first_relay_lines():
    """The command lines of the first shell block in the README's first-relay section."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index(SECTION):]
    block = re.search(r"```sh\n(.*?)```", section, re.S).group(1)
    return [line for line in block.splitlines() if line.strip()]


def running(pid):
    """Whether a job runs. A job whose bash ended is the test's own child (the desktop makes the
    test a subreaper), reaped here once it ends."""
    with contextlib.suppress(ChildProcessError):
        if os.waitpid(pid, os.WNOHANG)[0] == pid:
            return False
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def starts_job(line):
    return line.rstrip().endswith("&") or " & " in line.split("#")[0]


class Shell:
    """One bash that is typed the README's lines as a reader types them, so what a line sets is
    there for the next; after each line that starts a job, the job's id is written down."""

    def __init__(self, env, cwd, output, pids):
        self._pids = pids
        self._output = open(output, "ab")
        self.process = subprocess.Popen(["bash"], env=env, cwd=cwd, stdin=subprocess.PIPE,
                                        stdout=self._output, stderr=subprocess.STDOUT)
        self.type(["set -e"])

    def type(self, lines):
        # A line that failed ended bash (set -e): what it printed says why.
        with contextlib.suppress(BrokenPipeError):
            for line in lines:
                self.process.stdin.write((line + "\n").encode())
                if starts_job(line):
                    self.process.stdin.write(b'echo $! >> "%s"\n' % self._pids.encode())
            self.process.stdin.flush()

    def finish(self, timeout):
        """Ends the input and returns bash's exit status: 0 when every line succeeded."""
        with contextlib.suppress(BrokenPipeError):
            self.process.stdin.close()
        try:
            return self.process.wait(timeout)
        finally:
            self._output.close()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        with contextlib.suppress(BrokenPipeError):
            self.process.stdin.close()
        self._output.close()


def job_ids(pids):
    if not os.path.exists(pids):
        return []
    with open(pids) as f:
        return [int(pid) for pid in f.read().split()]


def writable_by_others(folder):
    """Why another user could put a file into folder; empty when none can."""
    status = os.stat(folder)
    if status.st_uid != os.geteuid():
        return f"{folder} is owned by user {status.st_uid}"
    if status.st_mode & (stat.S_IWGRP | stat.S_IWOTH):
        return f"{folder} is writable by group or others ({stat.filemode(status.st_mode)})"
    return ""


class ReadmeTest(EndToEndCase):
    def test_the_first_relay_reads_back_what_the_readme_says(self):
        lines = first_relay_lines()
        self.assertEqual(len(lines), 5, lines)
        starts_program = [i for i, line in enumerate(lines) if line.startswith("Quorvellin &")]
        self.assertEqual(len(starts_program), 1, lines)
        reads_back = next(i for i, line in enumerate(lines) if line.startswith("cat -v "))

        with tempfile.TemporaryDirectory() as home:
            bin_dir = os.path.join(home, "bin")
            os.makedirs(bin_dir)
            shutil.copy2(PROGRAM, os.path.join(bin_dir, TITLE))
            # A runtime folder and a temporary folder of its own, as a login gives them.
            runtime, temporary = os.path.join(home, "run"), os.path.join(home, "tmp")
            os.mkdir(runtime, 0o700)
            os.mkdir(temporary, 0o700)
            env = dict(os.environ, HOME=home, PATH=bin_dir + ":" + os.environ["PATH"],
                       XDG_RUNTIME_DIR=runtime, TMPDIR=temporary,
                       QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            env.pop("XDG_CONFIG_HOME", None)
            pids = os.path.join(home, "pids")
            typed = os.path.join(home, "typed")
            com2 = os.path.join(home, ".config", "quorvellin", "dosdevices", "com2")

            def printed():
                with open(typed, encoding="utf-8", errors="replace") as f:
                    return f.read()

            shell = Shell(env, home, typed, pids)
            try:
                # The cable, the map entry and the program; then "Start Loop" with the defaults.
                setup = lines[:starts_program[0] + 1]
                shell.type(setup)
                jobs = sum(1 for line in setup if starts_job(line))
                wait_until(lambda: len(job_ids(pids)) == jobs, STEP_TIMEOUT,
                           f"the lines up to the program to run (printed {printed()!r})")
                program_pid = job_ids(pids)[-1]
                self.assertEqual(writable_by_others(os.path.dirname(os.readlink(com2))), "")
                window = ProgramWindow.find(program_pid, TITLE, STEP_TIMEOUT,
                                            lambda: running(program_pid))
                window.press("Start Loop")
                window.wait_status("No data yet.", STEP_TIMEOUT)
                # The reader of the far end, then the datagram.
                shell.type(lines[reads_back:])
                self.assertEqual(shell.finish(STEP_TIMEOUT), 0, printed())
                wait_until(lambda: "hello^M" in printed(), STEP_TIMEOUT,
                           f"the far end to print hello^M (printed {printed()!r})")
                window.wait_status("7 bytes", STEP_TIMEOUT)
            finally:
                shell.close()
                started = job_ids(pids)
                for pid in started:
                    try:
                        os.kill(pid, 15)
                    except ProcessLookupError:
                        pass
                # socat removes the cable's links as it ends: gone before the home folder goes.
                wait_until(lambda: not any(running(pid) for pid in started), STEP_TIMEOUT,
                           "the README's jobs to end")


if __name__ == "__main__":
    unittest.main()
