#!/bin/bash
# The program without a tray host, on the simulated barrier, on a private Xvfb server:
# 1. no notification service either: About and the port-lost notice show in the program's own
#    balloon window;
# 2. a notification service (a stand-in on a private session bus): the balloons go to it;
# 3. trayer as the tray host, the window hidden through the icon, then trayer ends: the window
#    shows itself again, and the next balloon comes in the program's own window.
#   xvfb_tray_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE FAKE_NOTIFICATIONS
set -u
if [ $# -ne 4 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE FAKE_NOTIFICATIONS" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3") NOTIFIER=$(realpath "$4")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-tray-artifacts

ABOUT_LINE='мониторинг датчика прерывания луча'
LOST='Порт отключён: SIM'

start_display notray
mkdir -p "$work/run"
install_program "$PROGRAM"
printf 'PORT=SIM\r\n' >"$work/bin/settings.ini"
ln -s "$PICTURES" "$work/run/pic"
# No session bus unless a part starts one; the simulated cable is pulled by SIGUSR1.
NO_BUS="unix:path=$work/no-bus"
PROGRAM_ENV+=(BARRIER_SIM_CABLE_SIGNALS=1 DBUS_SESSION_BUS_ADDRESS="$NO_BUS")

about_box() { xdotool search --onlyvisible --pid "$prog" --name '^О программе\.\.\.$' 2>/dev/null | head -n 1; }
has_about_box() { [ -n "$(about_box)" ]; }
answer_about() {
  local id try
  wait_for 100 has_about_box || return 1
  id=$(about_box)
  for try in 1 2 3 4 5 6 7 8 9 10; do
    xdotool windowfocus "$id" 2>/dev/null
    xdotool key Return
    wait_for 10 window_gone "$id" && return 0
  done
  return 1
}
balloon_shown() { other_windows | grep -v ' О программе\.\.\.$' | grep -q .; }
no_balloon() { ! balloon_shown; }
start_and_pass_box() {
  start_program "$work/run"
  answer_about || { fail "$1: no start-up box"; return 1; }
  wait_for 100 main_visible || { fail "$1: main window not shown"; return 1; }
  read -r wx wy < <(window_xy "$(main_window)")
}
choose_about() {  # the window's menu, its first item
  xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
  wait_for 30 has_other_window || { fail "menu did not open"; return 1; }
  xdotool key Down Return
}
stop_program() {
  kill -TERM "$prog"
  check "$1: SIGTERM ends the program" wait_for 100 ended
}

# ---- 1. no tray host, no notification service ---------------------------------------------------
start_and_pass_box "no service" || exit 1
choose_about
check "no service: About shows the program's own balloon" wait_for 30 balloon_shown
shot "01-about-own-balloon"
check "no service: the balloon goes after its time-out" wait_for 100 no_balloon
kill -USR1 "$prog"
check "no service: the port-lost notice shows in the own balloon" wait_for 30 balloon_shown
shot "02-lost-own-balloon"
stop_program "no service"

# ---- 2. no tray host, a notification service on the session bus -----------------------------------
dbus-daemon --session --nofork --address="unix:path=$work/bus" >"$work/dbus.log" 2>&1 &
pids+=($!)
wait_for 50 test -S "$work/bus" || { echo "FAIL: no session bus"; exit 1; }
BUS="unix:path=$work/bus"
start_stand_in_notifications
notified() { grep -q -- "$1" "$work/notifications.log" 2>/dev/null; }

PROGRAM_ENV+=(DBUS_SESSION_BUS_ADDRESS="$BUS")  # the later one wins in env
start_and_pass_box "service" || exit 1
choose_about
check "service: About goes to the notification service" wait_for 50 notified "$ABOUT_LINE"
check "service: no balloon window of the program's own" no_balloon
kill -USR1 "$prog"
check "service: the port-lost notice goes to the service" wait_for 50 notified "$LOST"
check "service: still no balloon window" no_balloon
stop_program "service"
PROGRAM_ENV+=(DBUS_SESSION_BUS_ADDRESS="$NO_BUS")

# ---- 3. the tray host goes away while the window is hidden ----------------------------------------
start_tray
start_and_pass_box "tray" || exit 1
tray=$(tray_window)
check "tray: icon embedded" [ -n "$tray" ]
read -r tx ty < <(window_xy "$tray")
xdotool mousemove --sync $((tx + 8)) $((ty + 8)) click 1
check "tray: a left click on the icon hides the window" wait_for 30 main_hidden
kill "$tray_pid"
check "tray: the window shows itself again when the tray host goes" wait_for 50 main_visible
shot "03-back-without-tray"
read -r wx wy < <(window_xy "$(main_window)")
choose_about
check "tray gone: About shows the program's own balloon" wait_for 30 balloon_shown
shot "04-about-after-tray"
stop_program "tray"

echo "$failures failure(s)"
[ "$failures" = 0 ]
