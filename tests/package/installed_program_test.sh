#!/bin/bash
# The installed program as an ordinary user, from a folder without pic/, on its XDG settings
# (port SIM): it shows its pictures, a click on DTR works, Close writes the settings back.
# Run by package_test.sh; every process started here is ended by its PID (xvfb_lib.sh).
#   installed_program_test.sh PIXEL_PROBE
set -u
PROBE=$1
mkdir -p "$HOME/run" && cd "$HOME/run" || exit 1
source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-artifacts
start_display

(exec /usr/bin/barrier-emulator) >>"$work/program.log" 2>&1 &
prog=$!
pids+=("$prog")
first=$(answer_box)
check "start-up information box comes first" [ "$first" = "О программе..." ]
wait_for 100 main_visible || { fail "main window not shown"; cat "$work/program.log"; exit 1; }
main=$(main_window)
read -r wx wy < <(window_xy "$main")
# A picture that could not be found would have shown an error box.
check "no error box: every picture found" no_other_window
check "the simulated port opened: RTS on" wait_pixel 01-started $((wx + RTS_X)) $((wy + RTS_Y)) $LIME
check "white shows the black screen beneath" [ "$(pixel $((wx + WHITE_X)) $((wy + WHITE_Y)))" = $BLACK ]
check "the barrier is drawn closed" [ "$(pixel $((wx + BOOM_X)) $((wy + BOOM_Y)))" = $BLACK ]
check "the barrier's cabinet is drawn" [ "$(pixel $((wx + CABINET_X)) $((wy + CABINET_Y)))" != $BLACK ]

xdotool mousemove --sync $((wx + DTR_X)) $((wy + DTR_Y)) click 1
check "a click on DTR lights it" wait_pixel 02-dtr-on $((wx + DTR_X)) $((wy + DTR_Y)) $LIME
check "a click on DTR opens the barrier (its picture from /usr/share)" \
  wait_pixel 02-dtr-on $((wx + BOOM_X)) $((wy + BOOM_Y)) "!$BLACK"
check "no error box after DTR" no_other_window
# The cycle's automatic release lets the button go; the operator's request stands until the cycle
# has closed the barrier (closed before that, the program saves DTR=1).
check "the automatic release puts DTR out" wait_pixel 03-released $((wx + DTR_X)) $((wy + DTR_Y)) $BLACK

xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
wait_for 30 has_other_window || fail "menu did not open"
xdotool key Down Down Return
check "menu Close ends the program" wait_for 100 ended
wait "$prog"; check "exit status 0" [ $? = 0 ]
check "no pic/ or settings.ini appeared in the current folder" [ -z "$(ls -A | grep -v '^xvfb-artifacts$')" ]
echo "$failures failure(s)"
[ "$failures" = 0 ]
