#!/bin/bash
# A session bus that stops answering never stalls the program: the real program, without a tray
# host, on a private Xvfb server and a private session bus (a dbus-daemon of the test's own, with
# a stand-in notification service) that the test suspends with SIGSTOP while the program runs.
# With the bus stopped, About asks for a notification and the DTR circle is clicked at once: the
# press shows without waiting for the bus and is released after its interval, the menu opens, the
# notification the bus never took shows in the program's own balloon, and SIGTERM ends it.
#   xvfb_bus_stall_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE FAKE_NOTIFICATIONS
set -u
if [ $# -ne 4 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE FAKE_NOTIFICATIONS" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3") NOTIFIER=$(realpath "$4")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-bus-stall-artifacts

ABOUT_LINE='мониторинг датчика прерывания луча'
# The press is held a little over INTERVAL seconds. A program that waits for the stopped bus waits
# for its call's time-out (25 s in D-Bus); LATE is far below that and far above what a loaded
# machine needs to show a click.
INTERVAL=2 LATE=15

start_display notray
mkdir -p "$work/run"
install_program "$PROGRAM"
printf 'PORT=SIM\r\nCheck Period In Seconds=600\r\nCheck Interval In Seconds=%s\r\n' "$INTERVAL" \
  >"$work/bin/settings.ini"
ln -s "$PICTURES" "$work/run/pic"

# ---- the private session bus, with its own configuration ---------------------------------------
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus-address" \
  2>"$work/dbus.log" &
bus_pid=$!
pids+=("$bus_pid")
wait_for 50 test -s "$work/bus-address" || { echo "FAIL: no session bus"; exit 1; }
BUS=$(head -n 1 "$work/bus-address")
start_stand_in_notifications
notifications() { grep -c -- "$ABOUT_LINE" "$work/notifications.log" 2>/dev/null; }
# However the test ends, the bus runs again so that it can be ended.
resume_bus() { kill -CONT "$bus_pid" 2>/dev/null; }
trap 'resume_bus; cleanup' EXIT
PROGRAM_ENV+=(DBUS_SESSION_BUS_ADDRESS="$BUS")

# ---- helpers --------------------------------------------------------------------------------------
about_box() { xdotool search --onlyvisible --pid "$prog" --name '^О программе\.\.\.$' 2>/dev/null | head -n 1; }
has_about_box() { [ -n "$(about_box)" ]; }
# The menu is a window of its own that is no tool-tip (Qt gives it the normal window type); the
# program's own balloon is a tool-tip window.
menu_open() { has_box; }
balloon_shown() {
  local line
  while read -r line; do is_tooltip "${line%% *}" && return 0; done < <(other_windows)
  return 1
}
open_menu() {
  xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
}
t0=$EPOCHREALTIME
now() { echo "${EPOCHREALTIME//[.,]/} ${t0//[.,]/}" | awk '{ printf "%.2f", ($1 - $2) / 1e6 }'; }
elapsed_below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }  # elapsed_below A B: A < B
# wait_dtr COLOUR SECONDS: screenshots until the DTR circle has the colour; its time in `seen_at`.
wait_dtr() {
  local end=$((SECONDS + $2))
  while [ "$SECONDS" -le "$end" ]; do
    shot dtr
    seen_at=$(now)
    [ "$(pixel $((wx + DTR_X)) $((wy + DTR_Y)))" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# ---- start-up, with the bus running ---------------------------------------------------------------
start_program "$work/run"
wait_for 100 has_about_box || { fail "no start-up box"; exit 1; }
press_until_gone "$(about_box)" Return || { fail "start-up box not answered"; exit 1; }
wait_for 100 main_visible || { fail "main window not shown"; exit 1; }
read -r wx wy < <(window_xy "$(main_window)")
open_menu
wait_for 30 menu_open || { fail "menu did not open"; exit 1; }
xdotool key Down Return
check "bus running: About goes to the notification service" wait_for 50 test "$(notifications)" = 1

# ---- the bus stopped --------------------------------------------------------------------------
kill -STOP "$bus_pid"
open_menu
wait_for 30 menu_open || { fail "menu did not open before the bus stopped"; exit 1; }
xdotool key Down Return
# The click on DTR right after the About that asks the stopped bus.
xdotool mousemove $((wx + WHITE_X)) $((wy + WHITE_Y))
click_at=$(now)
xdotool mousemove --sync $((wx + DTR_X)) $((wy + DTR_Y)) click 1
xdotool mousemove $((wx + WHITE_X)) $((wy + WHITE_Y))
if wait_dtr "$LIME" 60; then
  pressed_at=$seen_at
  check "bus stopped: the press shows at once (after $(awk -v a="$pressed_at" -v b="$click_at" 'BEGIN { print a - b }') s)" \
    elapsed_below "$(awk -v a="$pressed_at" -v b="$click_at" 'BEGIN { print a - b }')" "$LATE"
  if wait_dtr "$BLACK" 60; then
    held=$(awk -v a="$seen_at" -v b="$click_at" 'BEGIN { print a - b }')
    check "bus stopped: the press is released after its interval (${held} s from the click)" \
      awk -v h="$held" -v i="$INTERVAL" -v l="$LATE" 'BEGIN { exit !(h > i && h < i + l) }'
  else
    fail "bus stopped: the press is never released"
  fi
else
  fail "bus stopped: the press never shows"
fi
shot "01-cycle-with-bus-stopped"
check "bus stopped: About, never taken by the bus, shows in the program's own balloon" \
  wait_for 60 balloon_shown
shot "02-own-balloon"
menu_from=$(now)
open_menu
if wait_for 60 menu_open; then
  took=$(awk -v a="$(now)" -v b="$menu_from" 'BEGIN { print a - b }')
  check "bus stopped: the menu opens at once (after $took s)" elapsed_below "$took" "$LATE"
  xdotool key Escape
else
  fail "bus stopped: the menu never opens"
fi
check "bus stopped: nothing went to the service meanwhile" test "$(notifications)" = 1

# ---- the end, with the bus still stopped ----------------------------------------------------------
kill -TERM "$prog"
check "bus stopped: SIGTERM ends the program" wait_for 100 ended
resume_bus
echo "$failures failure(s)"
[ "$failures" = 0 ]
