#!/usr/bin/env python3
"""Drives the far end of a COM port for com_port_wine_test.exe under Wine.

  com_port_wine_test.py WINE_SH PROGRAM.exe

Makes a pseudo-terminal pair, has wine.sh link it for the run under CNCA0 (the name a virtual
null-modem driver gives its first port: \\.\CNCA0, no COM number), starts the program and follows
its steps on the master side (see com_port_wine_test.cpp). Every wait has a deadline;
the exit status is the program's, or 1 when a step of this side failed.
"""
import os
import select
import subprocess
import sys
import termios
import time
import tty

STEP_LIMIT = 120.0  # seconds; Wine's first start in a new prefix takes a while


def read_exactly(fd, count, deadline, proc):
    data = b""
    while len(data) < count:
        left = deadline - time.monotonic()
        if left <= 0 or proc.poll() is not None:
            break
        ready, _, _ = select.select([fd], [], [], min(left, 1.0))
        if ready:
            try:
                chunk = os.read(fd, count - len(data))
            except OSError:
                break
            if not chunk:
                break
            data += chunk
    return data


def line_settings_problems(fd):
    """What of 9600 8N1 without flow control the tty does not have, as Wine set it."""
    iflag, _, cflag, _, ispeed, ospeed, _ = termios.tcgetattr(fd)
    problems = []
    if ispeed != termios.B9600 or ospeed != termios.B9600:
        problems.append("speed is not 9600")
    if cflag & termios.CSIZE != termios.CS8:
        problems.append("not 8 data bits")
    if cflag & termios.PARENB:
        problems.append("parity on")
    if cflag & termios.CSTOPB:
        problems.append("two stop bits")
    if cflag & termios.CRTSCTS:
        problems.append("RTS/CTS flow control on")
    if iflag & (termios.IXON | termios.IXOFF):
        problems.append("XON/XOFF flow control on")
    return problems


def main():
    wine_sh, program = sys.argv[1], sys.argv[2]
    master, slave = os.openpty()
    tty.setraw(slave)  # no echo, no line editing, no signals: every byte value passes
    attributes = termios.tcgetattr(slave)
    attributes[2] |= termios.CRTSCTS | termios.PARENB | termios.CSTOPB  # for the program to undo
    attributes[4] = attributes[5] = termios.B1200
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    env = dict(os.environ, BARRIER_WINE_COM="CNCA0=" + os.ttyname(slave), BARRIER_TEST_COM="CNCA0")
    proc = subprocess.Popen([wine_sh, program], env=env)
    failures = []
    try:
        every = bytes(range(256))
        got = read_exactly(master, 256, time.monotonic() + STEP_LIMIT, proc)
        if got != every:
            failures.append("step 1: expected the 256 byte values in order, got %r" % got[:64])
        for problem in line_settings_problems(slave):  # the port is open and set up by now
            failures.append("step 1: " + problem)
        os.write(master, every[::-1])
        got = read_exactly(master, 6, time.monotonic() + STEP_LIMIT, proc)
        if got != b"HANGUP":
            failures.append("step 2: expected HANGUP, got %r" % got)
    finally:
        os.close(slave)
        os.close(master)  # the far end closes: the program sees its port hung up
    try:
        status = proc.wait(timeout=STEP_LIMIT)
    except subprocess.TimeoutExpired:
        proc.terminate()
        proc.wait()
        failures.append("the program did not end")
        status = 1
    for failure in failures:
        print("com_port_wine_test.py: " + failure, file=sys.stderr)
    return status if status != 0 or not failures else 1


if __name__ == "__main__":
    sys.exit(main())
