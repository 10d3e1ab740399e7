#!/usr/bin/env python3
"""Runs an xboard engine and passes its dialogue with xboard on unchanged,
except for the line "computer" from xboard, which never reaches the engine.

    drop_computer.py PROGRAM [ARGUMENT...]

xboard tells an engine "computer" before a game against another program;
fairymax 5.0b segfaults on it at random, and the match tests would then fail
on the opponent's crash. The command only tells the engine its opponent is a
program, so the games are the same without it.

Everything else goes through as it comes, both ways. SIGINT and SIGTERM from
xboard go on to the engine. The filter ends when either side closes: at the
end of xboard's input it closes the engine's and waits for it; when the
engine's output ends it stops. It exits with the engine's status, and tells
on standard error when the engine was killed by a signal, so a crash of the
engine still shows as one. Standard library only."""

import os
import signal
import subprocess
import sys
import threading

DROPPED = b"computer"
GRACE = 10  # seconds for the engine to end after its input closed


def copy_output(source, done):
    """The engine's output to xboard, byte for byte, as soon as it comes."""
    try:
        while True:
            chunk = os.read(source, 65536)
            if not chunk:
                break
            while chunk:
                chunk = chunk[os.write(1, chunk):]
    except OSError:
        pass
    done.set()


def copy_input(sink, done):
    """xboard's lines to the engine, all but "computer". Read from the bare
    descriptor: a buffered reader would hold its lock while it waits, and the
    filter must be able to end at any time."""
    pending = b""
    try:
        while True:
            chunk = os.read(0, 65536)
            if not chunk:
                break
            pending += chunk
            *lines, pending = pending.split(b"\n")
            out = b"".join(line + b"\n" for line in lines if line.rstrip(b"\r").strip() != DROPPED)
            if out:
                sink.write(out)
                sink.flush()
        if pending and pending.rstrip(b"\r").strip() != DROPPED:
            sink.write(pending)
    except (OSError, ValueError):
        pass
    try:
        sink.close()
    except OSError:
        pass
    done.set()


def main():
    if len(sys.argv) < 2:
        sys.stderr.write("usage: drop_computer.py PROGRAM [ARGUMENT...]\n")
        return 2
    engine = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)

    def forward(sig, frame):
        try:
            engine.send_signal(sig)
        except ProcessLookupError:
            pass
    signal.signal(signal.SIGINT, forward)
    signal.signal(signal.SIGTERM, forward)

    done = threading.Event()
    output = threading.Thread(target=copy_output, args=(engine.stdout.fileno(), done), daemon=True)
    output.start()
    threading.Thread(target=copy_input, args=(engine.stdin, done), daemon=True).start()
    done.wait()
    try:
        status = engine.wait(timeout=GRACE)
    except subprocess.TimeoutExpired:
        engine.kill()
        status = engine.wait()
    output.join(GRACE)  # what the engine wrote last is still on its way
    if status < 0:
        try:
            name = signal.Signals(-status).name
        except ValueError:
            name = "signal %d" % -status
        sys.stderr.write("drop_computer.py: %s was killed by %s\n" % (sys.argv[1], name))
        sys.stderr.flush()
        status = 128 - status
    return status


if __name__ == "__main__":
    # Not sys.exit: the thread reading xboard may still wait for input.
    os._exit(main())
