# Helpers shared by the scripts that drive the real program on a private Xvfb server; sourced.
# The sourcing script sets PROBE (the pixel_probe tool) and calls xvfb_setup first.
# Every process started here is recorded in `pids` and ended by its PID on every way out.

# How long a wait for something the program is sure to show may take before it counts as a failure.
# Generous: with another build loading both cores a step that takes a second can take ten.
WAIT_SECONDS=60

# xvfb_setup ARTIFACT_FOLDER: a private work folder, a fresh artifact folder under the current
# directory for the screenshots, and the traps that clean up.
xvfb_setup() {
  work=$(mktemp -d)
  artifacts=$PWD/$1
  rm -rf "$artifacts" && mkdir -p "$artifacts"
  pids=()
  failures=0
  prog=
  program_folders
  trap cleanup EXIT
  trap 'echo "FAIL: stopped (time limit or signal)" 2>/dev/null; exit 1' TERM INT HUP
  trap 'exit 1' PIPE  # whoever read the report has gone
}

# The program's folders are the test's own (PROGRAM_ENV, for `env`): it finds pictures only where
# the test puts them (not in a copy installed under /usr/share), and keeps settings, journal and
# whatever else it writes in the work folder. Nothing installed on the machine or kept in a home
# changes a result.
# Its runtime folder too, where the lock and the socket that keep one program per settings file go.
program_folders() {
  mkdir -p "$work/home" "$work/data"
  mkdir -p -m 700 "$work/runtime"
  PROGRAM_ENV=(HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
               XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$work/data"
               XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime")
}

cleanup() {
  local i
  exec >/dev/null 2>&1
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null; done
  rm -rf "$work"
}

fail() { echo "FAIL: $*"; failures=$((failures + 1)); shot "failure-$failures"; }
pass() { echo "ok:   $*"; }
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
check_settings() {  # check_settings LINE...: each line stands in the program's settings file
  local settings line
  settings=$(tr -d '\r' <"$work/bin/settings.ini")
  for line in "$@"; do
    check "settings written back: $line" grep -qx "$line" <<<"$settings"
  done
}

# ---- the server and the tray ------------------------------------------------------------------
# start_display [notray]: Xvfb (it picks a free display itself; its screen XVFB_SCREEN, by default
# 1024x768x24) and trayer as the notification area, unless told "notray".
start_display() {
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${XVFB_SCREEN:-1024x768x24}" 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for "$WAIT_SECONDS" test -s "$work/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
  [ "${1:-}" = notray ] && return 0
  start_tray
}

# trayer as the notification area; its PID in tray_pid.
start_tray() {
  trayer --edge bottom --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
  tray_pid=$!
  pids+=($!)
  wait_for "$WAIT_SECONDS" xdotool search --name '^panel$' >/dev/null || { echo "FAIL: no tray host"; exit 1; }
}

# ---- screen helpers ---------------------------------------------------------------------------
shot() { import -window root "$artifacts/$1.png" 2>/dev/null; cp "$artifacts/$1.png" "$work/last.png" 2>/dev/null; }
pixel() { "$PROBE" "$work/last.png" "$1" "$2"; }  # on the last screenshot
# wait_pixel NAME X Y WANT|!NOT: polls screenshots until the pixel is (or is not) the colour, for
# up to WAIT_SECONDS of the clock: on a loaded machine one screenshot can take seconds, so a count
# of tries would be no bound at all.
wait_pixel() {
  local name=$1 x=$2 y=$3 want=$4 got end=$((SECONDS + WAIT_SECONDS))
  while :; do
    shot "$name"
    got=$(pixel "$x" "$y")
    if [ "${want#!}" != "$want" ]; then [ "$got" != "${want#!}" ] && return 0
    else [ "$got" = "$want" ] && return 0; fi
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.1
  done
  echo "  pixel $x,$y is $got, wanted $want"
  return 1
}

# Visible windows of the running program as "id x y width height name".
# A window can go between the search and the geometry (a balloon's time runs out): it is left out,
# and the listing goes on with the others.
windows() {
  local w X Y WIDTH HEIGHT
  for w in $(xdotool search --onlyvisible --pid "$prog" 2>/dev/null); do
    X= Y= WIDTH= HEIGHT=
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ -n "$WIDTH" ] || continue
    echo "$w $X $Y $WIDTH $HEIGHT $(xdotool getwindowname "$w" 2>/dev/null)"
  done
}
main_window() { windows | awk '$4 == 436 && $5 == 232 { print $1; exit }'; }
tray_window() { windows | awk '$4 <= 40 && $5 <= 40 && $4 > 1 { print $1; exit }'; }
other_windows() { windows | awk '!($4 == 436 && $5 == 232) && $4 > 40'; }
window_xy() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$X $Y"; }
# wait_for SECONDS COMMAND...: polls every 0.1 s until COMMAND succeeds, for at most SECONDS of
# the clock (whole seconds: at least SECONDS, less than one more). Waits for a state to come, never
# for one to stay away: the limit only bounds a failure, so it is generous (WAIT_SECONDS).
wait_for() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -le "$end" ] || return 1
    sleep 0.1
  done
}
has_other_window() { [ -n "$(other_windows)" ]; }
no_other_window() { [ -z "$(other_windows)" ]; }
main_visible() { [ -n "$(main_window)" ]; }
main_hidden() { [ -z "$(main_window)" ]; }
ended() { ! kill -0 "$prog" 2>/dev/null; }

# Boxes among the other windows: a balloon or a hint is a tool-tip window, and may stand beside a
# box (an unwritable journal's balloon comes with the start-up), so it is never taken for one.
is_tooltip() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP; }
box_windows() {
  local line
  other_windows | while read -r line; do is_tooltip "${line%% *}" || echo "$line"; done
}
has_box() { [ -n "$(box_windows)" ]; }
# open_port_dialog: a double click on the connector's face between its two rows of pins (window
# at wx, wy); prints the port dialog's window, or fails when none came within WAIT_SECONDS.
open_port_dialog() {
  local dialog
  xdotool mousemove --sync $((wx + 90)) $((wy + 74)) click --repeat 2 --delay 80 1
  wait_for "$WAIT_SECONDS" has_box || return 1
  dialog=$(box_windows | head -n 1)
  echo "${dialog%% *}"
}

# press_until_gone ID KEY: focuses window ID and presses KEY, again about each second (in case a
# key came before the window took the focus), until the window has gone.
press_until_gone() {
  local end=$((SECONDS + WAIT_SECONDS))
  while [ "$SECONDS" -le "$end" ]; do
    xdotool windowfocus "$1" 2>/dev/null
    xdotool key "$2"
    wait_for 1 window_gone "$1" && return 0
  done
  return 1
}

# Answers the box that is open with Return until that box has gone; prints its caption.
answer_box() {
  local line
  wait_for "$WAIT_SECONDS" has_box || return 1
  line=$(box_windows | head -n 1)
  echo "${line#* * * * * }"
  press_until_gone "${line%% *}" Return
}
window_gone() { ! windows | grep -q "^$1 "; }

# install_program PROGRAM: a copy of the program in $work/bin, where its settings file goes.
install_program() {
  mkdir -p "$work/bin"
  cp "$1" "$work/bin/barrier-emulator"
}

# start_program RUN_FOLDER: the program with its own settings file beside it, on the test's own
# folders (PROGRAM_ENV; the journal goes to $work/state).
start_program() {
  [ -n "${PROGRAM_ENV+set}" ] || program_folders
  (cd "$1" && exec env "${PROGRAM_ENV[@]}" "$work/bin/barrier-emulator") >>"$work/program.log" 2>&1 &
  prog=$!
  pids+=("$prog")
}

# Cancels the port chooser with Escape until it has gone; fails when the box open is another.
CHOOSER_CAPTION="Выберите COM-порт"
cancel_chooser() {
  local line
  wait_for "$WAIT_SECONDS" has_box || return 1
  line=$(box_windows | head -n 1)
  [ "${line#* * * * * }" = "$CHOOSER_CAPTION" ] || return 1
  press_until_gone "${line%% *}" Escape
}

# Passes the start-up: the information box, the report of the missing port, then the port
# chooser that follows it, cancelled.
pass_startup() {
  local first second
  first=$(answer_box) || { fail "no start-up box"; return 1; }
  check "start-up information box comes first" [ "$first" = "О программе..." ]
  second=$(answer_box) || { fail "no missing-port box"; return 1; }
  pass "missing-port box answered (caption '$second')"
  cancel_chooser || { fail "no port chooser after the missing-port box"; return 1; }
  wait_for "$WAIT_SECONDS" main_visible || { fail "main window not shown"; return 1; }
}

# Points of the window: circles, a wire, white background, the barrier's cabinet, and a point
# of the boom that only the open barrier covers.
RTS_X=71 RTS_Y=91 DTR_X=124 DTR_Y=56 WIRE_X=50 WIRE_Y=209 WHITE_X=5 WHITE_Y=5
CABINET_X=306 CABINET_Y=182 BOOM_X=305 BOOM_Y=102
LIME=0,255,0 BLACK=0,0,0 GREY=128,128,128

# start_stand_in_notifications: the stand-in notification service ($NOTIFIER, which logs what it is
# sent to $work/notifications.log) on the session bus $BUS; returns once it owns its name.
start_stand_in_notifications() {
  DBUS_SESSION_BUS_ADDRESS=$BUS "$NOTIFIER" "$work/notifications.log" >"$work/notifier.log" 2>&1 &
  pids+=($!)
  wait_for 50 service_up || { echo "FAIL: the stand-in service did not start"; exit 1; }
}
service_up() {
  DBUS_SESSION_BUS_ADDRESS=$BUS dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q 'boolean true'
}
