#!/bin/bash
# One program per settings file, on the real program under Xvfb with a tray host: a second start
# on a file a program runs on brings that program's window forward (out of the tray, raised above
# another, focused) and ends with 0 having written nothing; two files run side by side, each with
# its own journal; a program killed with SIGKILL leaves nothing that keeps the next start off its
# file; and a port chosen in the window is in the file at once, before any exit.
#   xvfb_instance_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE
set -u
if [ $# -ne 3 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-instance-artifacts
start_display
install_program "$PROGRAM"
mkdir -p "$work/run" "$work/lanes"
ln -s "$PICTURES" "$work/run/pic"
# Two benches, each on the simulated barrier: never the default COM1.
printf 'PORT=SIM\r\n' >"$work/lanes/lane1.ini"
printf 'PORT=SIM\r\n' >"$work/lanes/lane2.ini"

# start_on FILE LOG [ARGUMENTS...]: the program on the settings file FILE (as --settings), its PID
# in `prog`.
start_on() {
  local file=$1 log=$2
  shift 2
  (cd "$work/run" && exec env "${PROGRAM_ENV[@]}" "$work/bin/barrier-emulator" --settings "$file" "$@") \
    >>"$work/$log.log" 2>&1 &
  prog=$!
  pids+=("$prog")
}
# Starts the first program on FILE and passes its start-up (the simulated port opens: one box).
start_lane() {
  start_on "$1" "$2"
  local caption
  caption=$(answer_box) || { fail "$2: no start-up box"; return 1; }
  check "$2: start-up box ('$caption')" [ "$caption" = "О программе..." ]
  wait_for "$WAIT_SECONDS" main_visible || { fail "$2: main window not shown"; return 1; }
}
# The journal records of one lane's folder (state/barrier-emulator/NAME-XXXXXXXX/).
lane_journal() { cat "$work/state/barrier-emulator/$1"-????????/journal-*.csv 2>/dev/null; }
runs_in_journal() { lane_journal "$1" | grep -c ',session_start,'; }
runs_are() { [ "$(runs_in_journal "$1")" = "$2" ]; }  # runs_are LANE COUNT
# Is window $1 above window $2? xwininfo lists the screen's top-level windows (no window manager
# reparents them) top-most first.
stacked_above() {
  local order a b
  order=$(xwininfo -root -children | awk '/^ +0x/ { print $1 }')
  a=$(grep -nx "$(printf '0x%x' "$1")" <<<"$order" | cut -d: -f1)
  b=$(grep -nx "$(printf '0x%x' "$2")" <<<"$order" | cut -d: -f1)
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}
focused_on() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
tray_icons() {  # the program's icons embedded in the tray, all processes
  local w n=0 WIDTH HEIGHT
  for w in $(xdotool search --onlyvisible --classname barrier-emulator 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    [ "${WIDTH:-0}" -le 40 ] && [ "${HEIGHT:-0}" -le 40 ] && n=$((n + 1))
  done
  echo "$n"
}
# A second start on FILE: must end with 0 on its own, quickly, with nothing to answer.
second_start_ends() {
  local file=$1 log=$2 status
  start_on "$file" "$log"
  second=$prog
  if ! wait_for "$WAIT_SECONDS" bash -c "! kill -0 $second 2>/dev/null"; then
    fail "$log: the second start still runs"
    return 1
  fi
  wait "$second"
  status=$?
  check "$log: the second start ends with status 0 (got $status)" [ "$status" = 0 ]
}

# ---- 0: the usual settings file (beside the executable), as the desktop's menu starts it -------
printf 'PORT=SIM\r\n' >"$work/bin/settings.ini"
start_program "$work/run"
usual=$prog
caption=$(answer_box) || { fail "no start-up box"; exit 1; }
wait_for "$WAIT_SECONDS" main_visible || { fail "main window not shown"; exit 1; }
start_program "$work/run"
second=$prog
check "a second start on the usual file ends" wait_for "$WAIT_SECONDS" ended
wait "$second"
check "with status 0" [ $? = 0 ]
prog=$usual
check "the first program runs on, its window shown" main_visible
usual_runs() { [ "$(cat "$work/state/barrier-emulator"/journal-*.csv 2>/dev/null | grep -c ',session_start,')" = 1 ]; }
check "its journal stays in the usual folder, one run" wait_for "$WAIT_SECONDS" usual_runs
kill -TERM "$usual"
wait_for "$WAIT_SECONDS" ended
rm "$work/state/barrier-emulator"/journal-*.csv

# ---- 1: a second start on one file, the window hidden in the tray -----------------------------
start_lane "$work/lanes/lane1.ini" lane1 || exit 1
first=$prog
main1=$(main_window)
tray=$(tray_window)
check "the tray icon is there" [ -n "$tray" ]
read -r tx ty < <(window_xy "$tray")
xdotool mousemove --sync $((tx + 8)) $((ty + 8)) click 1
check "a click on the icon hides the window" wait_for "$WAIT_SECONDS" main_hidden
shot "1-hidden"
settings_before=$(cat "$work/lanes/lane1.ini")
# Another spelling of the same file: through a link to its folder and a "..".
ln -s "$work/lanes" "$work/lanes-link"
second_start_ends "$work/lanes-link/../lanes/lane1.ini" second-on-lane1
prog=$first
check "the first program's window is shown again" wait_for "$WAIT_SECONDS" main_visible
shot "1-brought-forward"
check "the first program still runs" kill -0 "$first"
check "and has the focus" wait_for "$WAIT_SECONDS" focused_on "$main1"
check "one tray icon" [ "$(tray_icons)" = 1 ]
check "the second start wrote nothing to the settings file" [ "$(cat "$work/lanes/lane1.ini")" = "$settings_before" ]
check "nor to standard output or error" [ ! -s "$work/second-on-lane1.log" ]
check "one run in the lane's journal" wait_for "$WAIT_SECONDS" runs_are lane1 1
check "no journal in the usual folder" bash -c "! ls '$work/state/barrier-emulator'/journal-*.csv >/dev/null 2>&1"

# ---- 2: two files side by side; a second start raises its own window above the other's ---------
start_lane "$work/lanes/lane2.ini" lane2 || exit 1
second_lane=$prog
main2=$(main_window)
check "two programs run" kill -0 "$first"
check "each with its own window" test -n "$main2" -a "$main2" != "$main1"
check "lane 2's window lies above lane 1's" stacked_above "$main2" "$main1"
check "each lane has a journal of its own" wait_for "$WAIT_SECONDS" runs_are lane2 1
check "two journal folders" [ "$(ls -d "$work/state/barrier-emulator"/lane?-???????? | wc -l)" = 2 ]
second_start_ends "$work/lanes/lane1.ini" second-on-lane1-again
check "lane 1's window comes above lane 2's" wait_for "$WAIT_SECONDS" stacked_above "$main1" "$main2"
check "and has the focus" wait_for "$WAIT_SECONDS" focused_on "$main1"
shot "2-lane1-raised"
check "still one run in lane 1's journal" runs_are lane1 1

# ---- 3: killed programs leave nothing that blocks the next start ------------------------------
kill -KILL "$first" "$second_lane"
prog=$first && wait_for "$WAIT_SECONDS" ended
prog=$second_lane && wait_for "$WAIT_SECONDS" ended
check "the killed programs left their lock files behind" \
  [ "$(ls "$work/runtime"/barrier-emulator-*.lock 2>/dev/null | wc -l)" = 2 ]
start_lane "$work/lanes/lane1.ini" lane1-after-kill || exit 1
check "a start after the kill runs (a second run in lane 1's journal)" \
  wait_for "$WAIT_SECONDS" runs_are lane1 2

# ---- 4: a port chosen in the window is kept at once: SIGKILL right after -----------------------
main=$(main_window)
read -r wx wy < <(window_xy "$main")
if dialog=$(open_port_dialog); then
  shot "4-port-dialog"
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 20 /nonexistent/ttyNEW
  xdotool key Return
  check "the dialog takes the name" wait_for "$WAIT_SECONDS" window_gone "$dialog"
  # The missing port's box comes; the choice must be in the file before anyone answers it.
  check "the new port cannot be opened: a box says so" wait_for "$WAIT_SECONDS" has_box
  shot "4-port-missing"
  kill -KILL "$prog"
  wait_for "$WAIT_SECONDS" ended
  check "after SIGKILL the settings file holds the port chosen" \
    grep -qx 'PORT=/nonexistent/ttyNEW' <(tr -d '\r' <"$work/lanes/lane1.ini")
else
  fail "no port dialog"
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]
