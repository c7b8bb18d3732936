#!/usr/bin/python3
# Reads and drives the program through its accessibility interface (AT-SPI on the session bus),
# as a screen reader or a test robot would:
#   atspi_bench.py list SECONDS              every node of the program: role|name|description|states
#   atspi_bench.py wait NAME SECONDS         until a node of that name is there
#   atspi_bench.py press NAME SECONDS        that node's press (or toggle, click) action
# The program must run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same session bus; only
# applications named barrier-emulator are looked at.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def nodes(node, depth=0):
    if node is None or depth > 14:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from nodes(node.get_child_at_index(i), depth + 1)


def program_nodes():
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        try:
            if app is None or "barrier-emulator" not in (app.get_name() or ""):
                continue
        except GLib.Error:
            continue
        yield from nodes(app)


def describe(node):
    states = node.get_state_set()
    on = [s.value_nick for s in (Atspi.StateType.CHECKED, Atspi.StateType.FOCUSABLE,
                                 Atspi.StateType.FOCUSED, Atspi.StateType.CHECKABLE) if states.contains(s)]
    return "|".join([node.get_role_name(), node.get_name() or "", node.get_description() or "", ",".join(on)])


def listing():
    lines = []
    for node in program_nodes():
        try:
            lines.append(describe(node))
        except GLib.Error:
            continue  # a window closed while we looked
    return lines


def find(name):
    for node in program_nodes():
        try:
            if node.get_name() == name:
                return node
        except GLib.Error:
            continue
    return None


def press(name):
    node = find(name)
    if node is None:
        return False
    try:
        for k in range(node.get_n_actions()):
            if node.get_action_name(k).lower() in ("press", "toggle", "click"):
                return node.do_action(k)
    except GLib.Error:
        return False
    return False


def until(seconds, attempt):
    deadline = time.monotonic() + seconds
    while True:
        result = attempt()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(0.2)


command = sys.argv[1]
if command == "list":
    lines = until(float(sys.argv[2]), lambda: [l for l in listing() if "|" in l and l.split("|")[0] != "application"])
    print("\n".join(lines or []))
    sys.exit(0 if lines else 1)
if command == "wait":
    sys.exit(0 if until(float(sys.argv[3]), lambda: find(sys.argv[2]) is not None) else 1)
if command == "press":
    sys.exit(0 if until(float(sys.argv[3]), lambda: press(sys.argv[2])) else 1)
print(f"unknown command {command}", file=sys.stderr)
sys.exit(2)
