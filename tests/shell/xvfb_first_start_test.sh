#!/bin/bash
# The first start of a user outside the group dialout, on a port of that group: the box says which
# port and why (permission, with the remedy), the cause is journalled, the port chooser follows the
# box, and choosing the simulated barrier there gives a working bench. Screenshots of each step in
# xvfb-first-start-artifacts/. Needs root to make the device node and to become another user;
# skipped (77) otherwise.
#   xvfb_first_start_test.sh PROGRAM PICTURES PIXEL_PROBE
set -u
if [ "$(id -u)" != 0 ]; then echo "skip: needs root to make a device another user may not open"; exit 77; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")
source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-first-start-artifacts
start_display notray

TEST_USER=nobody
chmod 755 "$work"
install_program "$PROGRAM"
mkdir -p "$work/run" "$work/dev" "$work/state"
ln -s "$PICTURES" "$work/run/pic"
# A device node of the group dialout, as /dev/ttyUSB0 is (the numbers of /dev/null: nothing here
# ever opens it as a serial port).
port="$work/dev/ttyUSB9"
mknod -m 0660 "$port" c 1 3 && chgrp dialout "$port"
printf 'PORT=%s\r\n' "$port" >"$work/bin/settings.ini"
chown -R "$TEST_USER:" "$work/bin" "$work/home" "$work/state" "$work/runtime"

(cd "$work/run" && exec setpriv --reuid="$TEST_USER" --regid="$(id -g "$TEST_USER")" --clear-groups \
   env "${PROGRAM_ENV[@]}" "$work/bin/barrier-emulator") >>"$work/program.log" 2>&1 &
prog=$!
pids+=("$prog")

first=$(answer_box) || { fail "no start-up box"; exit 1; }
check "start-up information box comes first" [ "$first" = "О программе..." ]

wait_for "$WAIT_SECONDS" has_box || { fail "no box about the port"; exit 1; }
shot 01-permission-box
read -r _ _ _ box_width box_height caption < <(box_windows | head -n 1)
check "the box keeps its caption ('$caption')" [ "$caption" = "Выберите другой..." ]
# Its own line, a blank line, the port, the reason, the remedy and the system's words: far taller
# than the box with its one line alone (about 80 pixels).
check "the box has the port and the cause beneath its text (${box_width}x${box_height})" [ "$box_height" -ge 120 ]
in_journal() { cat "$work/state/barrier-emulator"/journal-*.csv 2>/dev/null | grep -F -- "$port" | grep -q "$1"; }
check "the journal has the port that failed and why" wait_for "$WAIT_SECONDS" in_journal "Permission denied"
answer_box >/dev/null || { fail "the box about the port did not go"; exit 1; }

# The chooser follows: the simulated barrier typed over the port's name, and OK.
wait_for "$WAIT_SECONDS" has_box || { fail "no port chooser after the box"; exit 1; }
read -r chooser _ _ _ _ caption < <(box_windows | head -n 1)
check "the port chooser follows the box ('$caption')" [ "$caption" = "$CHOOSER_CAPTION" ]
shot 02-chooser
xdotool windowfocus "$chooser" 2>/dev/null
xdotool key ctrl+a type SIM
xdotool key Return
check "the chooser goes after OK" wait_for "$WAIT_SECONDS" window_gone "$chooser"

wait_for "$WAIT_SECONDS" main_visible || { fail "main window not shown"; exit 1; }
main=$(main_window)
read -r wx wy < <(window_xy "$main")
check "the simulated barrier opened: RTS switched on" wait_pixel 03-working $((wx + RTS_X)) $((wy + RTS_Y)) $LIME
check "no box left" no_other_window
xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
wait_for "$WAIT_SECONDS" has_other_window || fail "menu did not open"
xdotool key Down Down Return
check "menu Close ends the program" wait_for "$WAIT_SECONDS" ended
check_settings PORT=SIM RTS=1
echo "$failures failure(s)"
[ "$failures" = 0 ]
