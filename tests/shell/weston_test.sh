#!/bin/bash
# The program on a headless Wayland compositor (Weston), natively (QT_QPA_PLATFORM=wayland) and
# with XWayland there too, where the program itself prefers XWayland (it then places itself at the
# screen's centre): the window maps, the desktop's colour shows through where the window is
# white, and the pictures are drawn. Weston's headless backend has no input devices: the start-up
# box is answered through the accessibility bus (tools/press_button.py); dragging is covered by
# the window tests' drag seam.
#   weston_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE
# Screenshots are left in ./weston-artifacts/. Every process started here is ended by its PID.
set -u
if [ -z "${WESTON_TEST_TIMED:-}" ]; then
  WESTON_TEST_TIMED=1 exec timeout -k 10 "${WESTON_TEST_SECONDS:-150}" "$0" "$@"
fi
if [ $# -ne 3 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in weston weston-screenshooter dbus-run-session convert; do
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
wait_for() { local tries=$1 i; shift; for ((i = 0; i < tries; i++)); do "$@" && return 0; sleep 0.1; done; return 1; }

# The desktop's colour (weston.ini below) and points of the window (as in xvfb_lib.sh; the white
# points lie away from the edges, where Weston draws the shadow of an X window).
DESKTOP=48,96,192 DESKTOP_HEX=0xff3060c0 LIME=0,255,0
WHITE_X=240 WHITE_Y=120 GAP_X=200 GAP_Y=195 RTS_X=71 RTS_Y=91 CABINET_X=306 CABINET_Y=182
# The top-left pixel of the lit RTS circle inside the window.
LIME_LEFT=65 LIME_TOP=86

mkdir -p "$work/bin" "$work/run"
cp "$PROGRAM" "$work/bin/barrier-emulator"
ln -s "$PICTURES" "$work/run/pic"
cat >"$work/weston.ini" <<INI
[core]
idle-time=0
[shell]
background-color=$DESKTOP_HEX
panel-position=none
locking=false
INI

# run_case NAME WESTON_OPTION...: a fresh compositor, the program on it, the checks.
run_case() {
  local name=$1; shift
  local runtime="$work/runtime-$name" socket="bemu-$$-$name" display= shot_file
  mkdir -m 0700 "$runtime"
  export XDG_RUNTIME_DIR=$runtime
  unset DISPLAY WAYLAND_DISPLAY
  weston --backend=headless-backend.so --use-pixman --debug --socket="$socket" --width=1024 \
    --height=768 --config="$work/weston.ini" --log="$work/weston-$name.log" "$@" >/dev/null 2>&1 &
  pids+=($!)
  if ! wait_for 100 test -S "$runtime/$socket"; then
    fail "$name: weston did not start (log: $(tail -n 3 "$work/weston-$name.log"))"; return
  fi
  export WAYLAND_DISPLAY=$socket
  if [ "$name" = xwayland ]; then
    wait_for 100 grep -q "xserver listening on display" "$work/weston-$name.log"
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston-$name.log" | head -n 1)
    [ -n "$display" ] || { fail "$name: no XWayland display in weston's log"; return; }
  fi
  printf 'PORT=SIM\r\n' >"$work/bin/settings.ini"
  # The program and the helper that answers its start-up box share a private session bus.
  # Natively by request; with XWayland there as well, the program's own choice (XWayland).
  local platform=
  [ "$name" = native ] && platform=wayland
  (cd "$work/run" && exec env DISPLAY="$display" QT_QPA_PLATFORM=$platform \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- sh -c \
    '"$1" & echo $! >"$3"; /usr/bin/python3 "$2" OK 30 || echo "no start-up box answered"; wait' \
    sh "$work/bin/barrier-emulator" "$HERE/tools/press_button.py" "$work/program-$name.pid") >"$work/program-$name.log" 2>&1 &
  local session=$!
  pids+=("$session")

  # Screenshots until the window is there (RTS lime: the simulated port opened) and nothing white
  # is left in it (a box closing may linger for a moment). The window's place follows from the
  # lime circle: Weston places windows where it likes, and under XWayland adds a shadow.
  local found= i lime x= y= white=
  for i in $(seq 1 60); do
    rm -f "$work"/wayland-screenshot-*.png
    (cd "$work" && weston-screenshooter >/dev/null 2>&1)
    shot_file=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -n 1)
    if [ -n "$shot_file" ]; then
      read -r x y lime < <(convert "$shot_file" -fill black +opaque "rgb($LIME)" -trim -format '%X %Y %w' info: 2>/dev/null | tr -d +)
      if [ -n "$lime" ] && [ "$lime" -ge 5 ] && [ "$lime" -lt 30 ]; then
        x=$((x - LIME_LEFT)) y=$((y - LIME_TOP))
        cp "$shot_file" "$artifacts/$name.png"
        found=1
        white=$(convert "$shot_file" -crop "436x232+$x+$y" -fill black +opaque white -format '%[fx:mean]' info:)
        [ "$white" = 0 ] && break
      fi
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
    check "XWayland preferred over native Wayland: the window placed itself at the centre" [ "$x,$y" = 294,268 ]
  fi
  check "$name: no white pixel left inside the window ($white)" [ "$white" = 0 ]
  check "$name: the desktop shows through white (beside the barrier)" [ "$(pixel $WHITE_X $WHITE_Y)" = $DESKTOP ]
  check "$name: the desktop shows through white (between the wires)" [ "$(pixel $GAP_X $GAP_Y)" = $DESKTOP ]
  check "$name: RTS drawn lime" [ "$(pixel $RTS_X $RTS_Y)" = $LIME ]
  local cabinet
  cabinet=$(pixel $CABINET_X $CABINET_Y)
  check "$name: the barrier picture is drawn (cabinet $cabinet)" [ "$cabinet" != $DESKTOP -a "$cabinet" != 255,255,255 ]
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
