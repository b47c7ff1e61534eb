"""The README's first relay as a newcomer types it: its own command lines, taken from the README,
run by bash in a home folder of their own, with the program on PATH as the package puts it there;
the test's one part is the click on "Start Loop". What the far end of the cable prints is what the
README says it prints."""

import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from driver.program import TITLE
from driver.program_window import ProgramWindow
from driver.wait import wait_until
from e2e_case import PROGRAM, STEP_TIMEOUT, EndToEndCase, setUpModule  # noqa: F401 (unittest's hook)

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
SECTION = "## A first relay in five commands"


def first_relay_lines():
    """The command lines of the first shell block in the README's first-relay section."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index(SECTION):]
    block = re.search(r"```sh\n(.*?)```", section, re.S).group(1)
    return [line for line in block.splitlines() if line.strip()]


def running(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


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
            env = dict(os.environ, HOME=home, PATH=bin_dir + ":" + os.environ["PATH"],
                       QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            env.pop("XDG_CONFIG_HOME", None)
            pids = os.path.join(home, "pids")
            far_end = os.path.join(home, "far_end")

            def run(part, output):
                # After each line that starts a job, the job's id is written down for the end.
                script = "set -e\n" + "".join(
                    line + "\n" + ('echo $! >> "%s"\n' % pids if line.rstrip().endswith("&")
                                   or " & " in line.split("#")[0] else "")
                    for line in part)
                with open(output, "ab") as out:
                    subprocess.run(["bash", "-c", script], env=env, cwd=home, check=True,
                                   stdout=out, stderr=subprocess.STDOUT, timeout=STEP_TIMEOUT)

            try:
                # The cable, the map entry and the program; then "Start Loop" with the defaults.
                run(lines[:starts_program[0] + 1], os.path.join(home, "setup"))
                with open(pids) as f:
                    program_pid = int(f.read().split()[-1])
                window = ProgramWindow.find(program_pid, TITLE, STEP_TIMEOUT,
                                            lambda: running(program_pid))
                window.press("Start Loop")
                window.wait_status("No data yet.", STEP_TIMEOUT)
                # The reader of the far end, then the datagram.
                run(lines[reads_back:], far_end)

                def printed():
                    with open(far_end, encoding="utf-8", errors="replace") as f:
                        return f.read()
                wait_until(lambda: "hello^M" in printed(), STEP_TIMEOUT,
                           f"the far end to print hello^M (printed {printed()!r})")
                window.wait_status("7 bytes", STEP_TIMEOUT)
            finally:
                if os.path.exists(pids):
                    with open(pids) as f:
                        for pid in f.read().split():
                            try:
                                os.kill(int(pid), 15)
                            except ProcessLookupError:
                                pass
                # socat removes its links as it ends, which may be while this runs.
                for link in ("/tmp/qv-com2", "/tmp/qv-far"):
                    with contextlib.suppress(FileNotFoundError):
                        os.unlink(link)


if __name__ == "__main__":
    unittest.main()
