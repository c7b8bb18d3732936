#!/bin/bash
# Drives the real program on a private Xvfb server with real pointer and key events, with trayer as
# the notification area, and checks screenshots pixel by pixel.
#   xvfb_window_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE
# Screenshots of each step are left in ./xvfb-artifacts/. Every process started here is ended
# by its PID (helpers in xvfb_lib.sh); the time limit of the whole run is the launcher's
# (tests/support/timed_test.sh, as ctest starts it).
set -u
if [ $# -ne 3 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-artifacts

window_under() {
  xdotool mousemove --sync "$1" "$2"
  eval "$(xdotool getmouselocation --shell)"
  echo "$WINDOW"
}

start_display
mkdir -p "$work/run" "$work/run-without-pictures"
install_program "$PROGRAM"
printf 'PORT=/nonexistent/ttyTEST\r\n' >"$work/bin/settings.ini"
ln -s "$PICTURES" "$work/run/pic"

# ---- run 1: the window, the colour key, dragging, presses, the menu ---------------------------
start_program "$work/run"
pass_startup || exit 1
main=$(main_window)
read -r wx wy < <(window_xy "$main")
check "window centred on the screen ($wx,$wy)" [ "$wx" = 294 -a "$wy" = 268 ]
shot "01-started"
check "RTS indicator black with the port closed" [ "$(pixel $((wx + RTS_X)) $((wy + RTS_Y)))" = $BLACK ]
check "wire drawn mid-grey" [ "$(pixel $((wx + WIRE_X)) $((wy + WIRE_Y)))" = $GREY ]
check "white shows the black screen beneath" [ "$(pixel $((wx + WHITE_X)) $((wy + WHITE_Y)))" = $BLACK ]
check "barrier drawn closed" [ "$(pixel $((wx + BOOM_X)) $((wy + BOOM_Y)))" = $BLACK ]

check "pointer over white is not over the window" \
  [ "$(window_under $((wx + WHITE_X)) $((wy + WHITE_Y)))" != "$main" ]
check "pointer between two wires is not over the window" \
  [ "$(window_under $((wx + 200)) $((wy + 195)))" != "$main" ]
check "pointer over the barrier is over the window" \
  [ "$(window_under $((wx + CABINET_X)) $((wy + CABINET_Y)))" = "$main" ]

drag() {  # drag X Y DX DY in two steps with the left button
  xdotool mousemove --sync "$1" "$2" mousedown 1
  sleep 0.1
  xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2))
  sleep 0.1
  xdotool mousemove $(($1 + $3)) $(($2 + $4))
  sleep 0.1
  xdotool mouseup 1
}
at() { [ "$(window_xy "$main")" = "$1 $2" ]; }
drag $((wx + CABINET_X)) $((wy + CABINET_Y)) 40 30
check "dragging the barrier moves the window" wait_for "$WAIT_SECONDS" at $((wx + 40)) $((wy + 30))
read -r wx wy < <(window_xy "$main")
xdotool keydown shift
drag $((wx + CABINET_X)) $((wy + CABINET_Y)) -60 -50
xdotool keyup shift
sleep 0.5
check "Shift+drag leaves the window where it is" at "$wx" "$wy"

xdotool mousemove --sync $((wx + RTS_X)) $((wy + RTS_Y)) click 1
check "press on RTS lights its indicator" wait_pixel 02-rts-on $((wx + RTS_X)) $((wy + RTS_Y)) $LIME
caption=$(answer_box)
check "RTS with the port closed shows the error box ('$caption')" [ "$caption" = "barrier-emulator" ]
check "press on RTS does not move the window" at "$wx" "$wy"

xdotool mousemove --sync $((wx + DTR_X)) $((wy + DTR_Y)) click 1
check "press on DTR lights its indicator" wait_pixel 03-dtr-on $((wx + DTR_X)) $((wy + DTR_Y)) $LIME
check "press on DTR opens the barrier" wait_pixel 03-dtr-on $((wx + BOOM_X)) $((wy + BOOM_Y)) "!$BLACK"
no_box() { ! has_box; }
check "no box after DTR with the port closed (a balloon at most)" no_box
check "a balloon says no port is open" wait_for 30 has_other_window
check "the cycle's automatic release puts DTR out, with the port closed too" \
  wait_pixel 03-dtr-released $((wx + DTR_X)) $((wy + DTR_Y)) $BLACK

xdotool mousemove --sync $((wx + RTS_X)) $((wy + RTS_Y + 3))
check "resting on a pin shows its hint" wait_for "$WAIT_SECONDS" has_other_window
shot "04-hint"
xdotool mousemove --sync $((wx + WHITE_X)) $((wy + WHITE_Y))
wait_for "$WAIT_SECONDS" no_other_window

xdotool mousemove --sync $((wx + WIRE_X)) $((wy + WIRE_Y)) click 3
check "right button on a wire opens the menu" wait_for "$WAIT_SECONDS" has_other_window
shot "05-menu"
xdotool key Escape
check "Escape closes the menu" wait_for "$WAIT_SECONDS" no_other_window

xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
wait_for "$WAIT_SECONDS" has_other_window || fail "menu did not open on the barrier"
xdotool key Down Down Return
check "menu Close ends the program" wait_for "$WAIT_SECONDS" ended
wait "$prog"; check "exit status 0" [ $? = 0 ]
# With no port the beam is never seen clear: the cycle still waits to close, so the operator's
# request (DTR) stands.
check_settings PORT=/nonexistent/ttyTEST RTS=1 DTR=1 TX_EN=0

# ---- run 2: the tray icon ---------------------------------------------------------------------
start_program "$work/run"
pass_startup || exit 1
main=$(main_window)
tray=$(tray_window)
check "tray icon embedded" [ -n "$tray" ]
read -r tx ty < <(window_xy "$tray")
xdotool mousemove --sync $((tx + 8)) $((ty + 8)) click 1
check "left click on the icon hides the window" wait_for "$WAIT_SECONDS" main_hidden
shot "06-hidden"
xdotool click 1
check "second left click shows it again" wait_for "$WAIT_SECONDS" main_visible
xdotool click 3
check "right button on the icon opens the menu" wait_for "$WAIT_SECONDS" has_other_window
shot "07-tray-menu"
xdotool key Down Return
check "About shows a balloon from the icon" wait_for "$WAIT_SECONDS" has_other_window
shot "08-about-balloon"
check "the balloon goes after its time-out" wait_for "$WAIT_SECONDS" no_other_window
xdotool click 2
check "middle button on the icon ends the program" wait_for "$WAIT_SECONDS" ended
check_settings PORT=/nonexistent/ttyTEST RTS=0 DTR=0 TX_EN=0

# ---- run 3: no picture folder -----------------------------------------------------------------
# A value the program never writes: after SIGTERM the line holds 0 or 1 again. The press is held
# for ten minutes: its release would load another missing picture, and its box would cover the
# barrier on a machine too loaded to take the screenshot before it.
printf 'PORT=/nonexistent/ttyTEST\r\nDTR=7\r\nCheck Interval In Seconds=600\r\n' >"$work/bin/settings.ini"
start_program "$work/run-without-pictures"
pass_startup || exit 1
main=$(main_window)
read -r wx wy < <(window_xy "$main")
xdotool mousemove --sync $((wx + DTR_X)) $((wy + DTR_Y)) click 1
caption=$(answer_box)
check "DTR without pictures shows the error box ('$caption')" [ "$caption" = "barrier-emulator" ]
shot "09-no-pictures"
check "design-time barrier stays" [ "$(pixel $((wx + BOOM_X)) $((wy + BOOM_Y)))" = $BLACK ]
kill -TERM "$prog"
check "SIGTERM ends the program" wait_for "$WAIT_SECONDS" ended
wait "$prog"; check "exit status 0 after SIGTERM" [ $? = 0 ]
check "settings written back after SIGTERM" grep -qx 'DTR=[01]' <<<"$(tr -d '\r' <"$work/bin/settings.ini")"

# ---- run 4: the simulated barrier, built into the program -------------------------------------
printf 'PORT=SIM\r\n' >"$work/bin/settings.ini"
start_program "$work/run"
first=$(answer_box)
check "start-up information box comes first" [ "$first" = "О программе..." ]
main_or_box() { main_visible || has_other_window; }
wait_for "$WAIT_SECONDS" main_or_box
if has_other_window; then
  # The simulation is always there: a box instead of the open port is a fault, never a skip.
  box=$(answer_box)
  check "the simulated port opens at start-up (box '$box' instead)" false
  wait_for "$WAIT_SECONDS" main_visible
  kill -TERM "$prog"
  wait_for "$WAIT_SECONDS" ended
else
  main=$(main_window)
  read -r wx wy < <(window_xy "$main")
  check "open port: RTS switched on at start-up" wait_pixel 10-sim $((wx + RTS_X)) $((wy + RTS_Y)) $LIME
  xdotool mousemove --sync $((wx + RTS_X)) $((wy + RTS_Y)) mousedown 3
  check "right press on RTS switches it off" wait_pixel 11-sim-rts-off $((wx + RTS_X)) $((wy + RTS_Y)) $BLACK
  check "no menu before the release" no_other_window
  xdotool mouseup 3
  check "the release opens the menu" wait_for "$WAIT_SECONDS" has_other_window
  shot "12-sim-menu"
  xdotool key Down Down Return
  check "menu Close ends the program" wait_for "$WAIT_SECONDS" ended
  check_settings PORT=SIM RTS=0
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]
