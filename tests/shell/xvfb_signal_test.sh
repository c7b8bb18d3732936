#!/bin/bash
# A close the system asks for (SIGTERM) ends the real program within 2 s even when its shutdown
# fails, and the failure goes to standard error instead of a box nobody answers; a close by the
# operator still shows the box. A close asked for during the start-up box ends start-up there.
#   xvfb_signal_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE
set -u
if [ $# -ne 3 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-signal-artifacts
start_display
install_program "$PROGRAM"
chmod 755 "$work" "$work/bin"  # the unprivileged run below reads the program and its pictures
mkdir -p "$work/run"
cp -r "$PICTURES" "$work/run/pic"
chmod -R a+rX "$work/run"

# Sends SIGTERM and checks that the program ends within 2 s.
ends_within_two_seconds() {
  local start end
  start=$(date +%s%N)
  kill -TERM "$prog"
  wait_for "$WAIT_SECONDS" ended || return 1
  end=$(date +%s%N)
  echo "  ended $(((end - start) / 1000000)) ms after SIGTERM"
  [ $(((end - start) / 1000000)) -le 2000 ]
}
logged() { grep -q "$1" "$work/program.log"; }

# ---- 1: the port's device hangs up, then the system ends the program ----------------------------
# A pseudo-terminal stands in for the adapter; closing its other end hangs it up.
python3 -c '
import os, sys, time
master, slave = os.openpty()
print(os.ttyname(slave), flush=True)
os.close(slave)
while not os.path.exists(sys.argv[1]):
    time.sleep(0.05)
os.close(master)
time.sleep(600)
' "$work/hang-up" >"$work/pty" &
pids+=($!)
wait_for "$WAIT_SECONDS" test -s "$work/pty" || { echo "FAIL: no pseudo-terminal"; exit 1; }
printf 'PORT=%s\r\n' "$(head -n 1 "$work/pty")" >"$work/bin/settings.ini"
start_program "$work/run"
caption=$(answer_box) || { fail "no start-up box"; exit 1; }
wait_for "$WAIT_SECONDS" main_visible || { fail "main window not shown"; exit 1; }
touch "$work/hang-up"
# SIGTERM once the program has heard of the hang-up (its journal's record), however late that is.
in_journal() { cat "$work/state/barrier-emulator"/journal-*.csv 2>/dev/null | grep -q -- "$1"; }
check "the hang-up is journalled as the port lost" wait_for "$WAIT_SECONDS" in_journal ',port_lost,'
check "after a hang-up SIGTERM ends the program within 2 s" ends_within_two_seconds
shot "1-after-hang-up"

# ---- 2: the settings cannot be written back, for a close by the system and by the operator -----
printf 'PORT=/nonexistent/ttyTEST\r\n' >"$work/bin/settings.ini"
chmod 644 "$work/bin/settings.ini"
start_unprivileged() {
  : >"$work/program.log"
  # No home and no folders of its own to write to; the test's data folders all the same.
  (cd "$work/run" && exec setpriv --reuid=65534 --regid=65534 --clear-groups \
     env "${PROGRAM_ENV[@]}" HOME=/nonexistent XDG_CONFIG_HOME= XDG_CACHE_HOME= XDG_STATE_HOME= \
     XDG_RUNTIME_DIR= "$work/bin/barrier-emulator") >>"$work/program.log" 2>&1 &
  prog=$!
  pids+=("$prog")
}
start_unprivileged
pass_startup || exit 1
check "an unwritable settings directory: SIGTERM ends the program within 2 s" ends_within_two_seconds
check "the failed save went to standard error" logged "Permission denied"
check "the settings file is unchanged" [ "$(cat "$work/bin/settings.ini")" = "$(printf 'PORT=/nonexistent/ttyTEST\r\n')" ]

start_unprivileged
pass_startup || exit 1
main=$(main_window)
read -r wx wy < <(window_xy "$main")
xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
wait_for "$WAIT_SECONDS" has_other_window || fail "no menu"
xdotool key Down Down Return
caption=$(answer_box)
check "a close by the operator shows the failed save in a box ('$caption')" [ "$caption" = "barrier-emulator" ]
check "and ends after the box" wait_for "$WAIT_SECONDS" ended

# ---- 3: the system ends the program while the start-up box is up ------------------------------
# Start-up stops there: no settings read or written back, no port opened (an open raises DTR).
printf 'PORT=/nonexistent/ttyTEST\r\n' >"$work/bin/settings.ini"
: >"$work/program.log"
start_program "$work/run"
if wait_for "$WAIT_SECONDS" has_other_window; then
  check "during the start-up box SIGTERM ends the program within 2 s" ends_within_two_seconds
  check "the settings file is untouched" [ "$(cat "$work/bin/settings.ini")" = "$(printf 'PORT=/nonexistent/ttyTEST\r\n')" ]
  check "no port was opened (no report of the missing port)" bash -c "! grep -q 'COM' '$work/program.log'"
else
  fail "no start-up box"
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]
