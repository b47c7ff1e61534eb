#!/usr/bin/env python3
"""Runs a Windows test program under wine64 with a serial line it can write to.

Makes a pseudo-terminal in raw mode (a Windows COM port passes bytes as they are, and Wine leaves
a terminal's settings alone), points the Wine prefix's COM ports 3 to 6 and 12 (a number Windows
opens only through its device namespace) at it, and appends every byte that arrives on it to a
file the program reads through Wine's Z: drive, named in QV_WINE_COM_LINE. While the file
"<that name>.pause" exists the line is not read, as a far end that takes nothing: the program's
writes then wait. What the program appends to "<that name>.answer" is written into the line, as
its far end answers. Exits with the program's status.
"""
import argparse
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import tty

COM_PORTS = (3, 4, 5, 6, 12)
TIMEOUT_S = 540


def collect(controller, capture, pause, stop):
    with open(capture, "ab", buffering=0) as out:
        while not stop.is_set():
            if os.path.exists(pause):
                stop.wait(0.005)
                continue
            ready, _, _ = select.select([controller], [], [], 0.005)
            if ready:
                out.write(os.read(controller, 65536))


def answer(controller, answers, stop):
    with open(answers, "rb", buffering=0) as source:
        while not stop.is_set():
            data = source.read(65536)
            if data:
                os.write(controller, data)
            else:
                stop.wait(0.001)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix-file", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    program = [a for a in args.program if a != "--"]
    with open(args.prefix_file) as f:
        prefix = f.read().strip()

    controller, device = pty.openpty()
    tty.setraw(device)
    work = tempfile.mkdtemp(prefix="qv-wine-line-")
    capture = os.path.join(work, "line")
    open(capture, "wb").close()
    open(capture + ".answer", "wb").close()
    links = [os.path.join(prefix, "dosdevices", "com%d" % n) for n in COM_PORTS]
    for link in links:
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.ttyname(device), link)
    stop = threading.Event()
    reader = threading.Thread(target=collect, args=(controller, capture, capture + ".pause", stop))
    reader.start()
    answerer = threading.Thread(target=answer, args=(controller, capture + ".answer", stop))
    answerer.start()
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               QV_WINE_COM_LINE="Z:" + capture.replace("/", "\\"))
    try:
        status = subprocess.run([args.wine] + program, env=env, timeout=TIMEOUT_S).returncode
    except subprocess.TimeoutExpired:
        print("wine_run.py: %s still ran after %d s" % (program[0], TIMEOUT_S), file=sys.stderr)
        status = 1
    finally:
        stop.set()
        reader.join()
        answerer.join()
        for link in links:
            os.remove(link)
        os.close(device)
        os.close(controller)
        shutil.rmtree(work)
    return status


if __name__ == "__main__":
    sys.exit(main())
