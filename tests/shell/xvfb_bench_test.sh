#!/bin/bash
# The operator's bench on the real program under Xvfb with a tray host, a Russian desktop and the
# accessibility bus: the busy-or-missing box and the chooser in Russian (Qt's own buttons too), the
# chooser's list walked with the keyboard; two lanes told apart by their titles and opened side by
# side; the pins, the pictures and the indicators read and a pin pressed through AT-SPI; the keys
# of the outputs, the focus shown, the menu opened from the keyboard at the window; and the port
# away said in the connector's hint.
#   xvfb_bench_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE
set -u
if [ $# -ne 3 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in dbus-daemon /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || { echo "skip: no AT-SPI for Python"; exit 77; }

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-bench-artifacts
start_display
install_program "$PROGRAM"
mkdir -p "$work/run" "$work/lanes"
ln -s "$PICTURES" "$work/run/pic"
# Lane 1 names a port that does not exist (the box and the chooser follow); lane 2 the simulated
# barrier. Never the default COM1.
printf 'PORT=/nonexistent/ttyLANE\r\n' >"$work/lanes/lane1.ini"
printf 'PORT=SIM\r\n' >"$work/lanes/lane2.ini"

# A private session bus: the accessibility bus is started from it (the system's service files).
dbus-daemon --session --nofork --address="unix:path=$work/bus" >"$work/dbus.log" 2>&1 &
pids+=($!)
wait_for "$WAIT_SECONDS" test -S "$work/bus" || { echo "FAIL: no session bus"; exit 1; }
BUS="unix:path=$work/bus"
PROGRAM_ENV+=(DBUS_SESSION_BUS_ADDRESS="$BUS" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LANG=ru_RU.UTF-8 LC_ALL=
              LC_MESSAGES= LANGUAGE= BARRIER_SIM_CABLE_SIGNALS=1)
atspi() { DBUS_SESSION_BUS_ADDRESS=$BUS /usr/bin/python3 "$HERE/tools/atspi_bench.py" "$@"; }
listing() { atspi list 30 >"$work/atspi.txt" 2>"$work/atspi.err"; cp "$work/atspi.txt" "$artifacts/atspi-$1.txt"; }
listed() { grep -qE -- "$1" "$work/atspi.txt"; }  # listed REGEX: in the last listing
listing_has() { listing "$1" && listed "$2"; }     # listing_has NAME REGEX: a new listing has it

start_on() {  # start_on FILE LOG: the program on --settings FILE, its PID in prog
  (cd "$work/run" && exec env "${PROGRAM_ENV[@]}" "$work/bin/barrier-emulator" --settings "$1") >>"$work/$2.log" 2>&1 &
  prog=$!
  pids+=("$prog")
}
title_of() { xdotool getwindowname "$1" 2>/dev/null; }
title_is() { [ "$(title_of "$1")" = "$2" ]; }

# ---- 1. Russian boxes and Qt's own words; the chooser's list by keyboard; the lane's title ------
start_on "$work/lanes/lane1.ini" lane1
lane1=$prog
caption=$(answer_box) || { fail "lane 1: no start-up box"; exit 1; }
check "start-up box first ('$caption')" [ "$caption" = "О программе..." ]
check "the busy-or-missing box comes" wait_for "$WAIT_SECONDS" has_box
shot "1-missing-port-box"
check "its cause and remedy lines are Russian" listing_has 1-box 'Порт: /nonexistent.*ttyLANE'
check "  no such device, in Russian" listed 'Нет такого устройства'
check "  the system's line, in Russian" listed 'Система: '
check "  nothing English left of the cause" bash -c "! grep -qE 'No such device|Remedy|System: ' '$work/atspi.txt'"
answer_box >/dev/null
check "the chooser follows" wait_for "$WAIT_SECONDS" has_box
chooser=$(box_windows | head -n 1)
chooser=${chooser%% *}
shot "1-chooser"
check "Qt's own Cancel button reads 'Отмена' on a Russian desktop" listing_has 1-chooser '^push button\|Отмена\|'
check "the ports' notes are Russian (the simulated barrier)" listed 'SIM  —  имитация шлагбаума'
# The keyboard alone: Tab from the field into the list, an arrow to the first port, Return.
xdotool windowfocus --sync "$chooser"
xdotool key Tab
xdotool key Home
shot "1-chooser-list-focused"
xdotool key Return
check "the chooser takes the port reached with Tab and the arrows" wait_for "$WAIT_SECONDS" window_gone "$chooser"
check "the window shows" wait_for "$WAIT_SECONDS" main_visible
main1=$(main_window)
check "lane 1's title names its settings file and the port chosen ($(title_of "$main1"))" \
  wait_for "$WAIT_SECONDS" title_is "$main1" "barrier-emulator - lane1.ini - SIM"
check "lane 1's window at the centre" [ "$(window_xy "$main1")" = "$(((1024 - 436) / 2)) $(((768 - 232) / 2))" ]

# ---- 2. a second lane beside the first -------------------------------------------------------
start_on "$work/lanes/lane2.ini" lane2
lane2=$prog
caption=$(answer_box) || { fail "lane 2: no start-up box"; exit 1; }
wait_for "$WAIT_SECONDS" main_visible || { fail "lane 2: main window not shown"; exit 1; }
main2=$(main_window)
check "lane 2's title names its settings file and port" wait_for "$WAIT_SECONDS" title_is "$main2" "barrier-emulator - lane2.ini - SIM"
read -r x1 y1 < <(window_xy "$main1")
read -r x2 y2 < <(window_xy "$main2")
check "lane 2 opens beside lane 1 ($x1,$y1 and $x2,$y2), not on top of it" \
  [ $((x2 >= x1 + 436 || x2 + 436 <= x1 || y2 >= y1 + 232 || y2 + 232 <= y1)) = 1 ]
wait_pixel "2-two-lanes" $((x2 + RTS_X)) $((y2 + RTS_Y)) "$LIME" >/dev/null
kill -TERM "$lane1"
prog=$lane1 wait_for "$WAIT_SECONDS" ended
prog=$lane2
wx=$x2 wy=$y2

# ---- 3. assistive technology: read the bench, press a pin --------------------------------------
check "AT-SPI reads the pins: RTS, output, on" listing_has 3-bench '^(push button|toggle button)\|RTS, output, on\|.*checked'
check "  DTR, output, off" listed '^(push button|toggle button)\|DTR, output, off\|'
check "  TX, output, off" listed '\|TX, output, off\|'
check "  the inputs: DSR, input, on or off" listed '\|DSR, input, (on|off)\|'
check "  CTS, DCD, RI" bash -c "grep -q 'CTS, input, ' '$work/atspi.txt' && grep -q 'DCD, input, ' '$work/atspi.txt' && grep -q 'RI, input, ' '$work/atspi.txt'"
check "  GND" listed '\|GND\|'
check "  the barrier's picture by its hint, with what it shows" listed '\|Мнемоника контроля шлагбаумом\|шлагбаум (закрыт|открыт)\|'
check "  the remote control's picture" listed '\|Мнемоника пульта ДУ\|кнопка пульта отпущена\|'
check "AT-SPI presses RTS" atspi press "RTS, output, on" 30
check "  RTS goes off on the screen" wait_pixel "3-rts-off-by-atspi" $((wx + RTS_X)) $((wy + RTS_Y)) "$BLACK"
check "  and to AT-SPI" atspi wait "RTS, output, off" 30

# ---- 4. the keyboard --------------------------------------------------------------------------
xdotool windowfocus --sync "$main2"
xdotool key r
check "key R switches RTS back on" wait_pixel "4-rts-on-by-key" $((wx + RTS_X)) $((wy + RTS_Y)) "$LIME"
xdotool key 7
check "key 7 (RTS's pin) switches it off" wait_pixel "4-rts-off-by-pin-key" $((wx + RTS_X)) $((wy + RTS_Y)) "$BLACK"
xdotool key Tab
# The focus square in the TX pin's box corner, which the circle leaves white.
check "Tab puts the focus on TX's pin, shown in its box's corner" wait_pixel "4-tx-focused" $((wx + 82)) $((wy + 50)) "$BLACK"
xdotool key space
check "Space presses the focused pin: TX on" wait_pixel "4-tx-on" $((wx + 89)) $((wy + 56)) "$LIME"
xdotool key space
check "  and off again" wait_pixel "4-tx-off" $((wx + 89)) $((wy + 56)) "$BLACK"
menu_near_window() {
  local line mx my
  line=$(other_windows | awk '$4 < 436' | head -n 1)
  [ -n "$line" ] || return 1
  read -r _ mx my _ <<<"$line"
  [ "$mx" -ge "$wx" ] && [ "$mx" -lt $((wx + 436)) ] && [ "$my" -ge "$wy" ] && [ "$my" -lt $((wy + 232)) ]
}
no_menu() { [ -z "$(other_windows)" ]; }
xdotool mousemove 1000 10  # the pointer far away: the menu opens at the window, not at the pointer
xdotool key shift+F10
check "Shift+F10 opens the menu at the window" wait_for "$WAIT_SECONDS" menu_near_window
shot "4-menu-by-shift-f10"
xdotool key Escape
wait_for "$WAIT_SECONDS" no_menu
xdotool windowfocus --sync "$main2"
xdotool key Menu
check "the menu key opens it too" wait_for "$WAIT_SECONDS" menu_near_window
xdotool key Escape
wait_for "$WAIT_SECONDS" no_menu

# ---- 5. the port away, in the connector's hint --------------------------------------------------
kill -USR1 "$prog"
check "while the port is away the connector's hint says so" \
  wait_for "$WAIT_SECONDS" listing_has 5-away '^Port away: SIM \(opens again'
xdotool windowfocus --sync "$main2"
xdotool key d
shot "5-dtr-while-away"
check "a DTR key while away leaves DTR off" [ "$(pixel $((wx + DTR_X)) $((wy + DTR_Y)))" = "$BLACK" ]
kill -USR2 "$prog"
check "back: the hint is the usual again" wait_for "$WAIT_SECONDS" bash -c "! { DBUS_SESSION_BUS_ADDRESS=$BUS /usr/bin/python3 '$HERE/tools/atspi_bench.py' list 30 | grep -q 'Port away'; }"

kill -TERM "$prog"
wait_for "$WAIT_SECONDS" ended
echo "$failures failure(s)"
[ "$failures" = 0 ]
