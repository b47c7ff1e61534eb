#!/usr/bin/env python3
"""scripts/release.sh refuses what it cannot do before it builds anything: unknown options, an
option without its value, and a tree with changes that are not committed (a repository holding
the script and a file not committed). Exits 0 when every case passed."""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Each case ends long before this unless the script went on to build.
TIMEOUT_S = 30

# name, arguments, exit status, text expected on its output or error output
CASES = [
    ("HelpListsTheOptions", ["--help"], 0, "--allow-dirty"),
    ("UnknownOptionIsRefused", ["--bogus"], 2, "usage: scripts/release.sh"),
    ("DistWithoutFolderIsRefused", ["--dist"], 2, "usage: scripts/release.sh"),
    ("EmptyDistIsRefused", ["--dist", ""], 2, "usage: scripts/release.sh"),
    ("UncommittedChangeStopsIt", [], 1, "changes that are not committed"),
]


def main():
    tree = tempfile.mkdtemp(prefix="qv-release-")
    failed = 0
    try:
        os.mkdir(os.path.join(tree, "scripts"))
        for name in ("release.sh", "deps.sh"):
            shutil.copy(os.path.join(ROOT, "scripts", name), os.path.join(tree, "scripts"))
        subprocess.run(["git", "init", "-q", tree], check=True)
        script = os.path.join(tree, "scripts", "release.sh")
        for name, arguments, status, text in CASES:
            try:
                done = subprocess.run([script] + arguments, capture_output=True, text=True,
                                      timeout=TIMEOUT_S, stdin=subprocess.DEVNULL)
                output = done.stdout + done.stderr
                ok = done.returncode == status and text in output
                detail = "exit %d: %s" % (done.returncode, output.strip()[-300:])
            except subprocess.TimeoutExpired:
                ok, detail = False, "still running after %d s" % TIMEOUT_S
            print("%s: %s%s" % ("passed" if ok else "FAILED", name, "" if ok else " (%s)" % detail))
            failed += not ok
    finally:
        shutil.rmtree(tree)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
