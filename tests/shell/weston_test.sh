#!/bin/bash
# The program on a Wayland compositor (Weston), natively (QT_QPA_PLATFORM=wayland) and with
# XWayland there too, where the program itself prefers XWayland (it then places itself at the
# screen's centre): the window maps, the desktop's colour shows through where the window is
# white, the pictures are drawn, and two drags of 200 px move the window by exactly that much.
# Natively, with no tray host and no notification service, About's balloon (the program's own)
# shows at the window.
# Weston runs as a window on a private Xvfb server (its X11 backend): that gives it a real seat,
# so pointer events sent to Xvfb with xdotool reach the compositor as a user's hand would, and the
# compositor, not the test, decides whether the window moves. The start-up box is answered through
# the accessibility bus (tools/press_button.py), whatever holds the keyboard focus.
#   weston_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE
# Screenshots are left in ./weston-artifacts/. Every process started here is ended by its PID.
set -u
if [ $# -ne 3 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in weston weston-screenshooter dbus-run-session convert Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
artifacts=$PWD/weston-artifacts
rm -rf "$artifacts" && mkdir -p "$artifacts"
pids=()
failures=0
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: stopped (time limit or signal)"; exit 1' TERM INT HUP
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
# wait_for SECONDS COMMAND...: polls every 0.1 s for at most SECONDS of the clock (a loaded
# machine makes each try slow, so a count of tries bounds nothing).
wait_for() { local until=$((SECONDS + $1)); shift; until "$@"; do [ $SECONDS -le $until ] || return 1; sleep 0.1; done; }
# wait_seconds N COMMAND...: polls for about N seconds, however long each try takes.
wait_seconds() { local until=$((SECONDS + $1)); shift; until "$@"; do [ $SECONDS -lt $until ] || return 1; done; }

# The desktop's colour (weston.ini below) and points of the window (as in xvfb_lib.sh; the white
# points lie away from the edges, where Weston draws the shadow of an X window).
DESKTOP=48,96,192 DESKTOP_HEX=0xff3060c0 LIME=0,255,0
WHITE_X=240 WHITE_Y=120 GAP_X=200 GAP_Y=195 RTS_X=71 RTS_Y=91 CABINET_X=306 CABINET_Y=182
# The top-left pixel of the lit RTS circle inside the window; the window's size.
LIME_LEFT=65 LIME_TOP=86 WINDOW_W=436 WINDOW_H=232
SCREEN_W=1024 SCREEN_H=768
DRAG=200

mkdir -p "$work/bin" "$work/run" "$work/home" "$work/data"
cp "$PROGRAM" "$work/bin/barrier-emulator"
# The program's folders are the test's own (as in xvfb_lib.sh): nothing installed on the machine
# or kept in a home changes a result.
PROGRAM_ENV=(HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
             XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$work/data" XDG_STATE_HOME="$work/state")
ln -s "$PICTURES" "$work/run/pic"
cat >"$work/weston.ini" <<INI
[core]
idle-time=0
[shell]
background-color=$DESKTOP_HEX
panel-position=none
locking=false
INI

# The X server Weston draws into and takes its input from; nothing else runs on it.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 ${SCREEN_W}x${SCREEN_H}x24 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 100 test -s "$work/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
SEAT_DISPLAY=":$(head -n 1 "$work/display")"
seat() { DISPLAY=$SEAT_DISPLAY xdotool "$@"; }  # the pointer Weston follows
# pointer_to X Y: moves the pointer there and waits until it is (xdotool's --sync waits for a
# motion, which never comes when the pointer is there already).
pointer_to() {
  [[ "$(seat getmouselocation)" == "x:$1 y:$2 "* ]] && return
  seat mousemove --sync "$1" "$2"
}

# The pointer waits in the screen's last column and row, which no window covers (Weston places a
# window so that it ends before them, and the drags below keep it inside), so that the cursor Weston
# draws never lies over the window in a screenshot.
# Weston's X11 backend follows the seat's pointer by its motions, from where its own pointer began
# (the top-left corner), so the two disagree until the seat's pointer has been driven against that
# corner too: from then on they clamp at the same edges and agree. Parking goes there first.
park_pointer() {
  pointer_to 0 0
  pointer_to $((SCREEN_W - 1)) $((SCREEN_H - 1))
}

# window_place FILE: takes a screenshot of the compositor into FILE and prints the window's
# top-left corner, found from the lime RTS circle; fails while no such circle is drawn.
window_place() {
  local shot_file lime x y
  rm -f "$work"/wayland-screenshot-*.png
  (cd "$work" && weston-screenshooter >/dev/null 2>&1)
  shot_file=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -n 1)
  [ -n "$shot_file" ] || return 1
  mv "$shot_file" "$1"
  read -r x y lime < <(convert "$1" -fill black +opaque "rgb($LIME)" -trim -format '%X %Y %w' info: 2>/dev/null | tr -d +)
  [ -n "$lime" ] && [ "$lime" -ge 5 ] && [ "$lime" -lt 30 ] || return 1
  echo "$((x - LIME_LEFT)) $((y - LIME_TOP))"
}
# window_at X Y: the window's top-left corner is there now.
window_at() { [ "$(window_place "$work/place.png")" = "$1 $2" ]; }

# trembles_to PX PY X Y: the pointer a pixel off PX,PY and back, then the window is at X,Y.
trembles_to() { pointer_to $(($1 + 1)) "$2"; pointer_to "$1" "$2"; window_at "$3" "$4"; }

# drag NAME X Y DX DY: a left-button drag on the barrier's cabinet of the window at X,Y by DX,DY,
# through ten steps, as a hand would. The button is held until the window has arrived (or for about
# 5 s): how fast the compositor follows is its business, where the window ends up is the program's.
drag() {
  local name=$1 x=$2 y=$3 dx=$4 dy=$5 from_x from_y step
  from_x=$((x + CABINET_X)) from_y=$((y + CABINET_Y))
  pointer_to 0 0  # Weston's pointer and the seat's agree from here (park_pointer)
  pointer_to "$from_x" "$from_y"
  seat mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    pointer_to $((from_x + dx * step / 10)) $((from_y + dy * step / 10))
  done
  # The program asks for the move at the first motion it handles; on a loaded machine that can be
  # after the pointer has stopped, and the compositor then moves the window at the next motion
  # (relative to where the button went down, so to the same place). As a hand holding still, the
  # pointer trembles by a pixel and comes back until the window is there.
  wait_seconds 30 trembles_to $((from_x + dx)) $((from_y + dy)) $((x + dx)) $((y + dy))
  seat mouseup 1
  park_pointer
}

# balloon_shown FILE: a screenshot into FILE shows the balloon's yellow; its box in BALLOON_BOX
# ("x y width height", the one-pixel black rim excluded).
BALLOON_YELLOW=255,255,225
balloon_shown() {
  local shot_file box
  rm -f "$work"/wayland-screenshot-*.png
  (cd "$work" && weston-screenshooter >/dev/null 2>&1)
  shot_file=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -n 1)
  [ -n "$shot_file" ] || return 1
  mv "$shot_file" "$1"
  box=$(convert "$1" -fill black +opaque "rgb($BALLOON_YELLOW)" -trim -format '%X %Y %w %h' info: 2>/dev/null | tr -d +)
  read -r _ _ w _ <<<"$box"
  [ -n "$box" ] && [ "${w:-0}" -ge 100 ] || return 1
  BALLOON_BOX=$box
}

# run_case NAME WESTON_OPTION...: a fresh compositor, the program on it, the checks.
run_case() {
  local name=$1; shift
  local runtime="$work/runtime-$name" socket="bemu-$$-$name" display= shot_file
  mkdir -m 0700 "$runtime"
  export XDG_RUNTIME_DIR=$runtime
  unset WAYLAND_DISPLAY
  park_pointer
  DISPLAY=$SEAT_DISPLAY weston --backend=x11-backend.so --use-pixman --debug --socket="$socket" \
    --width=$SCREEN_W --height=$SCREEN_H --config="$work/weston.ini" --log="$work/weston-$name.log" "$@" >/dev/null 2>&1 &
  pids+=($!)
  if ! wait_for 60 test -S "$runtime/$socket"; then
    fail "$name: weston did not start (log: $(tail -n 3 "$work/weston-$name.log"))"; return
  fi
  export WAYLAND_DISPLAY=$socket
  if [ "$name" = xwayland ]; then
    wait_for 60 grep -q "xserver listening on display" "$work/weston-$name.log"
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston-$name.log" | head -n 1)
    [ -n "$display" ] || { fail "$name: no XWayland display in weston's log"; return; }
  fi
  printf 'PORT=SIM\r\n' >"$work/bin/settings.ini"
  # The program and the helper that answers its start-up box share a private session bus.
  # Natively by request; with XWayland there as well, the program's own choice (XWayland).
  # Its data, settings and journal folders are the test's own, whatever is installed here.
  local platform=
  [ "$name" = native ] && platform=wayland
  # (The session bus keeps the system's data folders: it finds the accessibility service there.)
  (cd "$work/run" && exec env DISPLAY="$display" QT_QPA_PLATFORM=$platform \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- sh -c \
    'pid_file=$1 helper=$2; shift 2; "$@" & echo $! >"$pid_file"
     /usr/bin/python3 "$helper" OK 60 || echo "no start-up box answered"; wait' \
    sh "$work/program-$name.pid" "$HERE/tools/press_button.py" \
    env "${PROGRAM_ENV[@]}" "$work/bin/barrier-emulator") >"$work/program-$name.log" 2>&1 &
  local session=$!
  pids+=("$session")

  # Screenshots until the window is there (RTS lime: the simulated port opened) and nothing white
  # is left in it (a box closing may linger for a moment). The window's place follows from the
  # lime circle: Weston places windows where it likes, and under XWayland adds a shadow.
  local found= x= y= white= place until=$((SECONDS + 60))
  shot_file="$work/shot-$name.png"
  while [ $SECONDS -le $until ]; do
    if place=$(window_place "$shot_file"); then
      read -r x y <<<"$place"
      cp "$shot_file" "$artifacts/$name.png"
      found=1
      white=$(convert "$shot_file" -crop "${WINDOW_W}x${WINDOW_H}+$x+$y" -fill black +opaque white -format '%[fx:mean]' info:)
      [ "$white" = 0 ] && break
    fi
    sleep 0.25
  done
  if [ -z "$found" ]; then
    fail "$name: the window did not map (program log: $(tr '\n' ' ' <"$work/program-$name.log"))"
    cp "$shot_file" "$artifacts/$name-failure.png" 2>/dev/null
    kill "$(cat "$work/program-$name.pid" 2>/dev/null)" 2>/dev/null
    return
  fi
  local shot="$artifacts/$name.png"
  pixel() { "$PROBE" "$shot" $((x + $1)) $((y + $2)); }
  pass "$name: the window maps (at $x,$y)"
  if [ "$name" = xwayland ]; then
    # Only an X11 client places its own window: at the screen's centre.
    check "XWayland preferred over native Wayland: the window placed itself at the centre" \
      [ "$x,$y" = $(((SCREEN_W - WINDOW_W) / 2)),$(((SCREEN_H - WINDOW_H) / 2)) ]
  fi
  check "$name: no white pixel left inside the window ($white)" [ "$white" = 0 ]
  check "$name: the desktop shows through white (beside the barrier)" [ "$(pixel $WHITE_X $WHITE_Y)" = $DESKTOP ]
  check "$name: the desktop shows through white (between the wires)" [ "$(pixel $GAP_X $GAP_Y)" = $DESKTOP ]
  check "$name: RTS drawn lime" [ "$(pixel $RTS_X $RTS_Y)" = $LIME ]
  local cabinet
  cabinet=$(pixel $CABINET_X $CABINET_Y)
  check "$name: the barrier picture is drawn (cabinet $cabinet)" [ "$cabinet" != $DESKTOP -a "$cabinet" != 255,255,255 ]

  # Two drags of 200 px, across and then down the screen (towards its middle, so that the window
  # stays on it wherever Weston put it): each moves the window by exactly that.
  local dx=$DRAG dy=$DRAG to
  [ $((x + WINDOW_W + DRAG)) -le $SCREEN_W ] || dx=-$DRAG
  [ $((y + WINDOW_H + DRAG)) -le $SCREEN_H ] || dy=-$DRAG
  drag "$name" "$x" "$y" "$dx" 0
  to=$(window_place "$artifacts/$name-drag-1.png")
  check "$name: a drag by $dx,0 moves the window from $x,$y by exactly that (now at ${to:-nowhere})" \
    [ "$to" = "$((x + dx)) $y" ]
  [ -n "$to" ] && read -r x y <<<"$to"  # the second drag starts where the window is
  drag "$name" "$x" "$y" 0 "$dy"
  to=$(window_place "$artifacts/$name-drag-2.png")
  check "$name: a drag by 0,$dy moves the window from $x,$y by exactly that (now at ${to:-nowhere})" \
    [ "$to" = "$x $((y + dy))" ]
  [ -n "$to" ] && read -r x y <<<"$to"  # where the window is now

  # About from the window's menu, natively: no tray host and no notification service, so the
  # program's own balloon, which Wayland shows only as a popup of the window: just below or above
  # the window, across from it. Tried again while the menu was not up in time for the click on its item.
  if [ "$name" = native ]; then
    local balloon= bx by bw bh try
    for try in 1 2 3 4 5 6; do
      pointer_to 0 0
      pointer_to $((x + CABINET_X)) $((y + CABINET_Y))
      seat click 3
      sleep 1  # pacing only: the click below is tried again when it came too early
      pointer_to $((x + CABINET_X + 20)) $((y + CABINET_Y + 12))  # the menu's first item, About
      seat click 1
      park_pointer
      if wait_seconds 10 balloon_shown "$artifacts/native-about.png"; then balloon=1; break; fi
    done
    if [ -n "$balloon" ]; then
      read -r bx by bw bh <<<"$BALLOON_BOX"
      pass "native: About's balloon shows (at $bx,$by, ${bw}x$bh)"
      check "native: the balloon lies just below or above the window at $x,$y" \
        [ $(( (by >= y + WINDOW_H && by <= y + WINDOW_H + 40) || (by + bh <= y && by + bh >= y - 40) )) = 1 ]
      check "native: at the window, across from it (not off to one side)" [ "$bx" -lt $((x + WINDOW_W)) -a $((bx + bw)) -gt "$x" ]
    else
      fail "native: About's balloon never showed"
    fi
  fi

  # SIGTERM closes the window as the Close item does.
  local prog
  prog=$(cat "$work/program-$name.pid")
  kill "$prog" 2>/dev/null
  wait "$session" 2>/dev/null
  check "$name: the program wrote its settings back at the end" grep -q $'^RTS=1\r$' "$work/bin/settings.ini"
}

run_case native
run_case xwayland --xwayland
echo "$failures failure(s)"
[ "$failures" = 0 ]
