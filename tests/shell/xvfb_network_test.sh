#!/bin/bash
# The real program on a network serial port: pyserial's RFC 2217 server over its loop port on
# 127.0.0.1 (it loops DTR back to DSR and RTS to CTS), on a private Xvfb server, driven by real
# clicks and watched through screenshots (kept in ./xvfb-network-artifacts/).
#   xvfb_network_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE PEER_FOLDER
set -u
if [ $# -ne 4 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE PEER_FOLDER" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3") PEERS=$(realpath "$4")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-network-artifacts

DSR_X=35 DSR_Y=91 CTS_X=107 CTS_Y=91
YELLOW=255,255,0
# Seconds the automatic cycle holds DTR after a click: DSR shows yellow only that long, and the
# screenshots must catch it however slowly a loaded machine takes them.
INTERVAL=10

# ---- the server -------------------------------------------------------------------------------
/usr/bin/python3 "$PEERS/pyserial_loop_server.py" >"$work/peer.out" 2>"$work/peer.log" &
pids+=($!)
wait_for "$WAIT_SECONDS" grep -q '^PORT=' "$work/peer.out" || { echo "FAIL: pyserial's server did not start"; exit 1; }
port_name="rfc2217://127.0.0.1:$(sed -n 's/^PORT=//p' "$work/peer.out")"

start_display
mkdir -p "$work/run"
install_program "$PROGRAM"
printf 'PORT=%s\r\nCheck Interval In Seconds=%s\r\n' "$port_name" "$INTERVAL" >"$work/bin/settings.ini"
ln -s "$PICTURES" "$work/run/pic"

click_at() {  # click_at X Y (window coordinates); the pointer comes from and goes back to white
  xdotool mousemove $((wx + WHITE_X)) $((wy + WHITE_Y))
  xdotool mousemove --sync $((wx + $1)) $((wy + $2)) click 1
  xdotool mousemove $((wx + WHITE_X)) $((wy + WHITE_Y))
}

# ---- start-up on the network port -------------------------------------------------------------
start_program "$work/run"
first=$(answer_box) || { fail "no start-up box"; exit 1; }
check "start-up information box comes first" [ "$first" = "О программе..." ]
wait_for "$WAIT_SECONDS" main_visible || { fail "main window not shown"; exit 1; }
# The journal tells how the open went; a busy-or-missing box comes with that record.
journal_dir=$work/state/barrier-emulator
in_journal() { cat "$journal_dir"/journal-*.csv 2>/dev/null | grep -q -- "$1"; }
check "the open is journalled" wait_for "$WAIT_SECONDS" in_journal ',port_open'
check "the journal says the network port opened" in_journal ',port_opened,'
check "no busy-or-missing box: the network port opened" no_other_window
read -r wx wy < <(window_xy "$(main_window)")

# (The open raised RTS and the start-up dropped and raised it again at once: whether the server's
# polling saw that short drop decides whether CTS was reported, so CTS is checked further down.)
check "after start: RTS lime" wait_pixel 01-started $((wx + RTS_X)) $((wy + RTS_Y)) "$LIME"
check "DTR off since the open: DSR black" wait_pixel 03-dsr-off $((wx + DSR_X)) $((wy + DSR_Y)) "$BLACK"

# ---- a click on DTR comes back as DSR ---------------------------------------------------------
click_at $DTR_X $DTR_Y
check "click on DTR: DTR lime" wait_pixel 04-dtr-on $((wx + DTR_X)) $((wy + DTR_Y)) "$LIME"
check "DTR came back from the server's loop as DSR (yellow)" \
  wait_pixel 05-dsr-on $((wx + DSR_X)) $((wy + DSR_Y)) "$YELLOW"
check "the cycle releases DTR after the interval" wait_pixel 06-dtr-released $((wx + DTR_X)) $((wy + DTR_Y)) "$BLACK"
check "the release came back as DSR black" wait_pixel 07-dsr-off $((wx + DSR_X)) $((wy + DSR_Y)) "$BLACK"

# ---- RTS off comes back as CTS ----------------------------------------------------------------
click_at $RTS_X $RTS_Y
check "click on RTS: RTS black" wait_pixel 08-rts-off $((wx + RTS_X)) $((wy + RTS_Y)) "$BLACK"
check "RTS off came back as CTS black" wait_pixel 09-cts-off $((wx + CTS_X)) $((wy + CTS_Y)) "$BLACK"
sleep 0.5  # apart, so that the two clicks are not a double click
click_at $RTS_X $RTS_Y
check "click on RTS again: RTS lime" wait_pixel 10-rts-on $((wx + RTS_X)) $((wy + RTS_Y)) "$LIME"
check "RTS came back from the server's loop as CTS yellow" \
  wait_pixel 11-cts-on $((wx + CTS_X)) $((wy + CTS_Y)) "$YELLOW"
check "no box through all this" no_other_window

kill -TERM "$prog"
check "SIGTERM ends the program" wait_for "$WAIT_SECONDS" ended
check_settings "PORT=$port_name" RTS=1
[ "$failures" = 0 ] || { echo "$failures failure(s); screenshots in $artifacts"; exit 1; }
echo "all passed"
