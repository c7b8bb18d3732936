#!/usr/bin/python3
# Presses a push button of a running Qt program through its accessibility interface (AT-SPI on
# the session bus), where no input can be injected (a headless Wayland compositor):
#   press_button.py LABEL SECONDS
# The program must run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same session bus.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def nodes(node, depth=0):
    if node is None or depth > 12:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from nodes(node.get_child_at_index(i), depth + 1)


def press(label):
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        for node in nodes(desktop.get_child_at_index(a)):
            try:
                if node.get_role() != Atspi.Role.PUSH_BUTTON or node.get_name() != label:
                    continue
                for k in range(node.get_n_actions()):
                    if node.get_action_name(k).lower() in ("press", "click"):
                        return node.do_action(k)
            except gi.repository.GLib.Error:
                continue  # a window closed while we looked
    return False


label, seconds = sys.argv[1], float(sys.argv[2])
deadline = time.monotonic() + seconds
while time.monotonic() < deadline:
    if press(label):
        sys.exit(0)
    time.sleep(0.2)
print(f"no button '{label}' found", file=sys.stderr)
sys.exit(1)
