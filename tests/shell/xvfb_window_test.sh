#!/bin/bash
# Drives the real program on a private Xvfb server with real pointer and key events, with trayer as
# the notification area, and checks screenshots pixel by pixel.
#   xvfb_window_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE
# Screenshots of each step are left in ./xvfb-artifacts/. Every process started here is ended
# by its PID; the whole run has a hard time limit.
set -u
if [ -z "${XVFB_WINDOW_TEST_TIMED:-}" ]; then
  XVFB_WINDOW_TEST_TIMED=1 exec timeout -k 10 "${XVFB_WINDOW_TEST_SECONDS:-200}" "$0" "$@"
fi
if [ $# -ne 3 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")

work=$(mktemp -d)
artifacts=$PWD/xvfb-artifacts
rm -rf "$artifacts" && mkdir -p "$artifacts"
pids=()
failures=0
prog=

cleanup() {
  local i
  exec >/dev/null 2>&1
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: stopped (time limit or signal)" 2>/dev/null; exit 1' TERM INT HUP
trap 'exit 1' PIPE  # whoever read the report has gone

fail() { echo "FAIL: $*"; failures=$((failures + 1)); shot "failure-$failures"; }
pass() { echo "ok:   $*"; }
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# ---- screen helpers ---------------------------------------------------------------------------
shot() { import -window root "$artifacts/$1.png" 2>/dev/null; cp "$artifacts/$1.png" "$work/last.png" 2>/dev/null; }
pixel() { "$PROBE" "$work/last.png" "$1" "$2"; }  # on the last screenshot
# wait_pixel NAME X Y WANT|!NOT: polls screenshots until the pixel is (or is not) the colour.
wait_pixel() {
  local name=$1 x=$2 y=$3 want=$4 got i
  for i in $(seq 1 40); do
    shot "$name"
    got=$(pixel "$x" "$y")
    if [ "${want#!}" != "$want" ]; then [ "$got" != "${want#!}" ] && return 0
    else [ "$got" = "$want" ] && return 0; fi
    sleep 0.1
  done
  echo "  pixel $x,$y is $got, wanted $want"
  return 1
}

# Visible windows of the running program as "id x y width height name".
windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$prog" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    echo "$w $X $Y $WIDTH $HEIGHT $(xdotool getwindowname "$w" 2>/dev/null)"
  done
}
main_window() { windows | awk '$4 == 436 && $5 == 232 { print $1; exit }'; }
tray_window() { windows | awk '$4 <= 40 && $5 <= 40 && $4 > 1 { print $1; exit }'; }
other_windows() { windows | awk '!($4 == 436 && $5 == 232) && $4 > 40'; }
window_xy() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$X $Y"; }
wait_for() {  # wait_for TRIES COMMAND...: polls every 0.1 s
  local tries=$1 i; shift
  for ((i = 0; i < tries; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
has_other_window() { [ -n "$(other_windows)" ]; }
no_other_window() { [ -z "$(other_windows)" ]; }
main_visible() { [ -n "$(main_window)" ]; }
main_hidden() { [ -z "$(main_window)" ]; }
ended() { ! kill -0 "$prog" 2>/dev/null; }

# Answers the box that is open with Return (again each second, in case a key came before the box
# took the focus) until that box has gone; prints its caption.
answer_box() {
  local line id try
  wait_for 100 has_other_window || return 1
  line=$(other_windows | head -n 1)
  id=${line%% *}
  echo "${line#* * * * * }"
  for try in 1 2 3 4 5 6 7 8 9 10; do
    xdotool windowfocus "$id" 2>/dev/null
    xdotool key Return
    wait_for 10 window_gone "$id" && return 0
  done
  return 1
}
window_gone() { ! windows | grep -q "^$1 "; }

# start_program RUN_FOLDER: the program with its own settings file beside it.
start_program() {
  (cd "$1" && exec "$work/bin/barrier-emulator") >>"$work/program.log" 2>&1 &
  prog=$!
  pids+=("$prog")
}

# Passes the start-up: the information box, then the report of the missing port.
pass_startup() {
  local first second
  first=$(answer_box) || { fail "no start-up box"; return 1; }
  check "start-up information box comes first" [ "$first" = "О программе..." ]
  second=$(answer_box) || { fail "no missing-port box"; return 1; }
  pass "missing-port box answered (caption '$second')"
  wait_for 100 main_visible || { fail "main window not shown"; return 1; }
}

# ---- the server, the tray and the program's folders -------------------------------------------
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 100 test -s "$work/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

trayer --edge bottom --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 100 xdotool search --name '^panel$' >/dev/null || { echo "FAIL: no tray host"; exit 1; }

mkdir -p "$work/bin" "$work/run" "$work/run-without-pictures"
cp "$PROGRAM" "$work/bin/barrier-emulator"
printf 'PORT=/nonexistent/ttyTEST\r\n' >"$work/bin/settings.ini"
ln -s "$PICTURES" "$work/run/pic"

# Points of the window: circles, a wire, white background, the barrier's cabinet, and a point
# of the boom that only the open barrier covers.
RTS_X=71 RTS_Y=91 DTR_X=124 DTR_Y=56 WIRE_X=50 WIRE_Y=209 WHITE_X=5 WHITE_Y=5
CABINET_X=306 CABINET_Y=182 BOOM_X=305 BOOM_Y=102
LIME=0,255,0 BLACK=0,0,0 GREY=128,128,128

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

window_under() {
  xdotool mousemove --sync "$1" "$2"
  eval "$(xdotool getmouselocation --shell)"
  echo "$WINDOW"
}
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
check "dragging the barrier moves the window" wait_for 30 at $((wx + 40)) $((wy + 30))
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
check "no box after DTR with the port closed" no_other_window

xdotool mousemove --sync $((wx + RTS_X)) $((wy + RTS_Y + 3))
check "resting on a pin shows its hint" wait_for 50 has_other_window
shot "04-hint"
xdotool mousemove --sync $((wx + WHITE_X)) $((wy + WHITE_Y))
wait_for 50 no_other_window

xdotool mousemove --sync $((wx + WIRE_X)) $((wy + WIRE_Y)) click 3
check "right button on a wire opens the menu" wait_for 30 has_other_window
shot "05-menu"
xdotool key Escape
check "Escape closes the menu" wait_for 30 no_other_window

xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
wait_for 30 has_other_window || fail "menu did not open on the barrier"
xdotool key Down Down Return
check "menu Close ends the program" wait_for 100 ended
wait "$prog"; check "exit status 0" [ $? = 0 ]
settings=$(tr -d '\r' <"$work/bin/settings.ini")
for line in PORT=/nonexistent/ttyTEST RTS=1 DTR=1 TX_EN=0; do
  check "settings written back: $line" grep -qx "$line" <<<"$settings"
done

# ---- run 2: the tray icon ---------------------------------------------------------------------
start_program "$work/run"
pass_startup || exit 1
main=$(main_window)
tray=$(tray_window)
check "tray icon embedded" [ -n "$tray" ]
read -r tx ty < <(window_xy "$tray")
xdotool mousemove --sync $((tx + 8)) $((ty + 8)) click 1
check "left click on the icon hides the window" wait_for 30 main_hidden
shot "06-hidden"
xdotool click 1
check "second left click shows it again" wait_for 30 main_visible
xdotool click 3
check "right button on the icon opens the menu" wait_for 30 has_other_window
shot "07-tray-menu"
xdotool key Down Return
check "About shows a balloon from the icon" wait_for 30 has_other_window
shot "08-about-balloon"
check "the balloon goes after its time-out" wait_for 100 no_other_window
xdotool click 2
check "middle button on the icon ends the program" wait_for 100 ended
settings=$(tr -d '\r' <"$work/bin/settings.ini")
for line in PORT=/nonexistent/ttyTEST RTS=0 DTR=0 TX_EN=0; do
  check "settings written back: $line" grep -qx "$line" <<<"$settings"
done

# ---- run 3: no picture folder -----------------------------------------------------------------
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
check "SIGTERM ends the program" wait_for 100 ended
wait "$prog"; check "exit status 0 after SIGTERM" [ $? = 0 ]
check "settings written back after SIGTERM: DTR=1" grep -qx DTR=1 <<<"$(tr -d '\r' <"$work/bin/settings.ini")"

# ---- run 4: the simulated barrier, when the serial layer offers it -----------------------------
printf 'PORT=SIM\r\n' >"$work/bin/settings.ini"
start_program "$work/run"
first=$(answer_box)
check "start-up information box comes first" [ "$first" = "О программе..." ]
main_or_box() { main_visible || has_other_window; }
wait_for 100 main_or_box
if has_other_window; then
  echo "skip: the simulated port did not open here (caption '$(answer_box)')"
  wait_for 100 main_visible
  kill -TERM "$prog"
  wait_for 100 ended
else
  main=$(main_window)
  read -r wx wy < <(window_xy "$main")
  check "open port: RTS switched on at start-up" wait_pixel 10-sim $((wx + RTS_X)) $((wy + RTS_Y)) $LIME
  xdotool mousemove --sync $((wx + RTS_X)) $((wy + RTS_Y)) mousedown 3
  check "right press on RTS switches it off" wait_pixel 11-sim-rts-off $((wx + RTS_X)) $((wy + RTS_Y)) $BLACK
  check "no menu before the release" no_other_window
  xdotool mouseup 3
  check "the release opens the menu" wait_for 30 has_other_window
  shot "12-sim-menu"
  xdotool key Down Down Return
  check "menu Close ends the program" wait_for 100 ended
  settings=$(tr -d '\r' <"$work/bin/settings.ini")
  for line in PORT=SIM RTS=0; do
    check "settings written back: $line" grep -qx "$line" <<<"$settings"
  done
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]
