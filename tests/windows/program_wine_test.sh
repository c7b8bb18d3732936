#!/usr/bin/env bash
# The Windows program itself under Wine, from its portable folder, on a private Xvfb server with
# trayer as the notification area:
#   tests/windows/program_wine_test.sh WINE_SH PORTABLE_FOLDER [SCREENSHOT]
# - --help names the Windows folders (%APPDATA%, %LOCALAPPDATA%, beside the executable), no Linux
#   ones;
# - the simulated barrier (PORT=SIM in settings.ini beside the executable): the start-up box
#   answered with Return, the window mapped at 436x232, RTS lit once the port is open, the wire
#   grey and white see-through (the points of the Linux Xvfb tests); a click on DTR lights it and
#   opens the barrier, and the automatic cycle follows on the screen: the release, the closing
#   press once the beam is clear, its release; the tray icon sits in the tray, and About (the
#   menu's first item) shows a balloon beside it; the menu's Close (right button on the barrier,
#   Down Down Return) ends it with 0, and the settings are written back beside the executable,
#   in Windows-1251 with CR LF;
# - a second start on the same settings file hands over to the running program through its named
#   pipe and ends with 0, leaving one window;
# - the session's end (wineboot --end-session, as Windows logging off): the program closes in
#   order, its journal ending the session as after the menu's Close;
# - --diagnose on COM5: its report in the journal's folder, naming the system and COM5;
# - COM5, linked by wine.sh to a pseudo-terminal: typed into the port dialog (a double click on
#   the connector), it opens; a click on TX starts the periodic packet (the text TX_CHAR every
#   TX_INTERVAL ms), and it reaches the far end;
# - a program killed outright leaves its lock file behind, naming its process number, which Wine
#   gives the next start too: that start runs all the same.
# Every Wine process runs through wine.sh, in a prefix of the test's own. SCREENSHOT, when given,
# receives the window on the simulated barrier (docs/screenshot-windows.png is one).
set -u
if [ $# -lt 2 ]; then echo "usage: $0 WINE_SH PORTABLE_FOLDER [SCREENSHOT]" >&2; exit 2; fi
WINE_SH=$(realpath "$1") PORTABLE=$(realpath "$2") SCREENSHOT=${3:+$(realpath -m "$3")}

# The Linux Xvfb tests' helpers (boxes, screenshots, waits, the window's points); what differs
# under Wine is redefined in wine_program_lib.sh.
source "$(dirname "$0")/../shell/xvfb_lib.sh"
xvfb_setup windows-program-artifacts
# Wine's first start in a new prefix makes it: much longer than any later step.
PREFIX_SECONDS=300
export BARRIER_WINE_PREFIX=$work/prefix

source "$(dirname "$0")/wine_program_lib.sh"

# install_portable: a copy of the portable folder in $work/bin, where its settings file goes.
install_portable() {
  rm -rf "$work/bin"
  cp -r "$PORTABLE" "$work/bin"
}
# start_program [VAR=VALUE...]: the program through wine.sh on this display, from its folder (it
# finds pic\ there), with wine.sh's environment additions given.
start_program() {
  (cd "$work/bin" && exec env "$@" BARRIER_WINE_DISPLAY="$DISPLAY" "$WINE_SH" ./barrier-emulator.exe) \
    >>"$work/program.log" 2>&1 &
  prog=$!
  pids+=("$prog")
}

start_display
install_portable
# The default file's author line, in Windows-1251; the port is the simulated barrier. The cycle's
# press is held INTERVAL seconds, the closing press comes PERIOD seconds after the beam is clear:
# long enough for screenshots of a loaded machine to catch each step.
INTERVAL=3 PERIOD=6
DESKTOP=58,110,165  # the screenshot's desktop
printf 'PORT=SIM\r\nRTS=1\r\nDTR=0\r\nCheck Period In Seconds=%s\r\nCheck Interval In Seconds=%s\r\nAuthor=\xC2\xE8\xF0\xE5\xEB\xE0\xED\r\n' \
  $PERIOD $INTERVAL >"$work/bin/settings.ini"

echo "== --help in Windows' words"
# The first Wine start here: it makes the prefix too.
help=$(cd "$work/bin" && "$WINE_SH" ./barrier-emulator.exe --help 2>&1 | tr -d '\r')
help_names_windows_folders() {
  grep -qF '%APPDATA%\barrier-emulator\settings.ini' <<<"$help" &&
    grep -qF '%LOCALAPPDATA%\barrier-emulator\' <<<"$help" && grep -qF 'beside barrier-emulator.exe' <<<"$help"
}
help_without_linux_words() { ! grep -E 'XDG|dialout|/dev/|/usr|~/' <<<"$help"; }
check "--help names the Windows folders" help_names_windows_folders
check "--help names no Linux folder, group or device" help_without_linux_words

echo "== the simulated barrier"
start_program
pass_first_start
check "open port: RTS lit" wait_pixel 01-sim $((wx + RTS_X)) $((wy + RTS_Y)) $LIME
check "wire drawn mid-grey" [ "$(pixel $((wx + WIRE_X)) $((wy + WIRE_Y)))" = $GREY ]
check "white shows the black screen beneath" [ "$(pixel $((wx + WHITE_X)) $((wy + WHITE_Y)))" = $BLACK ]
check "DTR dark" [ "$(pixel $((wx + DTR_X)) $((wy + DTR_Y)))" = $BLACK ]
check "barrier drawn closed" [ "$(pixel $((wx + BOOM_X)) $((wy + BOOM_Y)))" = $BLACK ]
if [ -n "$SCREENSHOT" ]; then
  # Over a desktop's colour, as a user sees it: the see-through parts show the desktop, and the
  # black captions stand out on it. The screen is black again for the checks that follow.
  convert -size 8x8 xc:"rgb($DESKTOP)" "$work/desktop.png" && display -window root "$work/desktop.png"
  wait_pixel 00-over-desktop $((wx + WHITE_X)) $((wy + WHITE_Y)) "$DESKTOP" &&
    mkdir -p "$(dirname "$SCREENSHOT")" &&
    convert "$work/last.png" -crop "436x232+$wx+$wy" +repage "$SCREENSHOT"
  convert -size 8x8 xc:black "$work/black.png" && display -window root "$work/black.png"
  wait_pixel 00-black-again $((wx + WHITE_X)) $((wy + WHITE_Y)) "$BLACK"
fi
tray=$(tray_window)
check "tray icon in the tray" [ -n "$tray" ]

xdotool mousemove --sync $((wx + DTR_X)) $((wy + DTR_Y)) click 1
check "click on DTR lights its indicator" wait_pixel 02-dtr-on $((wx + DTR_X)) $((wy + DTR_Y)) $LIME
check "click on DTR opens the barrier" wait_pixel 02-dtr-on $((wx + BOOM_X)) $((wy + BOOM_Y)) "!$BLACK"
# The cycle's steps as the screen shows them: 1 pressed to open (DTR lit, barrier open), 2 released
# and waiting for the beam (DTR dark, open), 3 pressed to close (DTR lit, closed), 4 released.
cycle_step() {
  local dtr boom
  dtr=$(pixel $((wx + DTR_X)) $((wy + DTR_Y))) boom=$(pixel $((wx + BOOM_X)) $((wy + BOOM_Y)))
  case "$dtr $boom" in
    "$LIME $BLACK") echo 3 ;; "$LIME "*) echo 1 ;; "$BLACK $BLACK") echo 4 ;; "$BLACK "*) echo 2 ;;
    *) echo 0 ;;  # a screenshot between two paints
  esac
}
# follow_cycle: screenshots until the cycle is done; prints the steps in the order seen, and fails
# when the screen goes back a step or the cycle does not end in time.
follow_cycle() {
  local step=1 next seen=1 end=$((SECONDS + 4 * WAIT_SECONDS))
  while [ "$step" -lt 4 ]; do
    [ "$SECONDS" -le "$end" ] || { echo "  stuck at step $step (seen: $seen)"; return 1; }
    shot 03-cycle
    next=$(cycle_step)
    [ "$next" = 0 ] || [ "$next" = "$step" ] && continue
    [ "$next" -gt "$step" ] || { echo "  back from step $step to $next (seen: $seen)"; return 1; }
    step=$next seen="$seen $next"
    cp "$work/last.png" "$artifacts/03-cycle-step-$step.png"
  done
  echo "$seen"
}
steps=$(follow_cycle)
check "the automatic cycle: release, closing press, release, in that order ($steps)" \
  [ "$steps" = "1 2 3 4" ]

xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
wait_for "$WAIT_SECONDS" has_other_window || fail "menu did not open on the barrier"
xdotool key Down Return
check "About shows a balloon at the tray" wait_for "$WAIT_SECONDS" balloon_shown
shot 04-about-balloon

xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
wait_for "$WAIT_SECONDS" has_other_window || fail "menu did not open on the barrier"
shot 05-menu
xdotool key Down Down Return
check "menu Close ends the program" wait_for "$WAIT_SECONDS" ended
wait "$prog"; check "exit status 0" [ $? = 0 ]
check "settings beside the executable in Windows-1251 with CR LF" settings_bytes_ok "$work/bin/settings.ini"
check_settings PORT=SIM RTS=1

echo "== the session's end"
sessions_ended() {  # the journal's session ends, all files together
  cat "$BARRIER_WINE_PREFIX"/drive_c/users/*/AppData/Local/barrier-emulator/*.csv 2>/dev/null | grep -c session_end
}
ended_before=$(sessions_ended)
check "the menu's Close ended the journal's session" [ "$ended_before" -ge 1 ]
start_program
pass_startup_box >/dev/null || fail "no start-up box"
check "main window mapped" wait_for "$WAIT_SECONDS" main_visible
(cd "$work/bin" && BARRIER_WINE_ALONGSIDE=1 BARRIER_WINE_DISPLAY="$DISPLAY" \
   timeout "$WAIT_SECONDS" "$WINE_SH" ./barrier-emulator.exe >>"$work/program.log" 2>&1)
check "a second start hands over to the running program and ends with 0" [ $? = 0 ]
check "one main window" [ "$(windows | awk '$4 == 436 && $5 == 232' | wc -l)" = 1 ]
BARRIER_WINE_ALONGSIDE=1 "$WINE_SH" wineboot --end-session >>"$work/program.log" 2>&1
check "the session's end ends the program" wait_for "$WAIT_SECONDS" ended
# The system ends the process once it has answered the session's end, maybe before main() returns:
# the exit status is not the program's to give.
wait "$prog"; echo "      (exit status $?)"
check "the journal's session ended in order" [ "$(sessions_ended)" -gt "$ended_before" ]
check "settings still in Windows-1251 with CR LF" settings_bytes_ok "$work/bin/settings.ini"

echo "== COM5 on a pseudo-terminal"
# The far end: a pseudo-terminal pair whose master this side reads for the packets.
python3 - "$work/pty" "$work/received" <<'EOF' &
import os, sys, time, tty
master, slave = os.openpty()
tty.setraw(master)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(os.ttyname(slave))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
received = b""
end = time.monotonic() + 600
while time.monotonic() < end:
    try:
        chunk = os.read(master, 64)
    except OSError:
        time.sleep(0.1)
        continue
    received += chunk
    with open(sys.argv[2], "wb") as f:
        f.write(received)
EOF
pids+=($!)
wait_for "$WAIT_SECONDS" test -s "$work/pty" || { fail "no pseudo-terminal"; exit 1; }
printf 'PORT=COM5\r\n' >"$work/bin/settings.ini"
(cd "$work/bin" && BARRIER_WINE_COM="COM5=$(cat "$work/pty")" "$WINE_SH" ./barrier-emulator.exe --diagnose) \
  >"$work/diagnose.out" 2>&1
check "--diagnose ends with 0" [ $? = 0 ]
report=$(ls "$BARRIER_WINE_PREFIX"/drive_c/users/*/AppData/Local/barrier-emulator/self-check.txt 2>/dev/null | head -n 1)
report_says() { [ -n "$report" ] && grep -qF "$1" <(tr -d '\r' <"$report"); }
check "--diagnose writes its report into the journal's folder" test -s "$report"
check "the report names the system" report_says "System: Windows"
check "the report says what opening COM5 answers" report_says "COM5"
check "the report watched COM5's line events" report_says "Line events on COM5 for 10 s:"
printf 'PORT=SIM\r\nTX_EN=0\r\nTX_CHAR=ping\r\nTX_INTERVAL=200\r\n' >"$work/bin/settings.ini"
start_program BARRIER_WINE_COM="COM5=$(cat "$work/pty")"
first=$(pass_startup_box)
check "start-up information box comes first ('$first')" [ "$first" = "О программе..." ]
check "main window mapped" wait_for "$WAIT_SECONDS" main_visible
main=$(main_window)
read -r wx wy < <(window_xy "$main")
if dialog=$(open_port_dialog); then
  shot 06-port-dialog
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 20 COM5
  xdotool key Return
  check "the dialog takes COM5" wait_for "$WAIT_SECONDS" window_gone "$dialog"
  port_saved() { grep -qx 'PORT=COM5' <(tr -d '\r' <"$work/bin/settings.ini"); }
  check "COM5 saved as the port" wait_for "$WAIT_SECONDS" port_saved
  TX_X=89 TX_Y=56
  xdotool mousemove --sync $((wx + TX_X)) $((wy + TX_Y)) click 1
  two_packets() { [ "$(grep -a -o ping "$work/received" 2>/dev/null | wc -l)" -ge 2 ]; }
  check "TX click: the periodic packet reaches COM5's far end" wait_for "$WAIT_SECONDS" two_packets
  shot 07-com5-transmitting
else
  fail "no port dialog"
fi
xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
wait_for "$WAIT_SECONDS" has_other_window && xdotool key Down Down Return
check "menu Close ends the program" wait_for "$WAIT_SECONDS" ended
check_settings PORT=COM5 TX_EN=1 TX_CHAR=ping


echo "== killed outright"
descendants() {  # PID: every process under it
  local child
  for child in $(ps -o pid= --ppid "$1"); do echo "$child"; descendants "$child"; done
}
program_process() {  # the Wine process of the executable, under the test's last start
  local pid
  for pid in $(descendants "$prog"); do
    grep -qa 'barrier-emulator\.exe' "/proc/$pid/cmdline" 2>/dev/null && { echo "$pid"; return; }
  done
}
printf 'PORT=SIM\r\n' >"$work/bin/settings.ini"
start_program
pass_startup_box >/dev/null || fail "no start-up box"
check "main window mapped" wait_for "$WAIT_SECONDS" main_visible
victim=$(program_process)
check "the program's process found" [ -n "$victim" ]
[ -n "$victim" ] && kill -KILL "$victim"
check "killed" wait_for "$WAIT_SECONDS" ended
lock_left() { ls "$BARRIER_WINE_PREFIX"/drive_c/users/*/Temp/barrier-emulator-*.lock >/dev/null 2>&1; }
check "its lock file left behind" lock_left
start_program
first=$(pass_startup_box)
check "the next start runs: start-up box ('$first')" [ "$first" = "О программе..." ]
check "the next start runs: main window mapped" wait_for "$WAIT_SECONDS" main_visible
main=$(main_window)
if [ -n "$main" ]; then
  read -r wx wy < <(window_xy "$main")
  xdotool mousemove --sync $((wx + CABINET_X)) $((wy + CABINET_Y)) click 3
  wait_for "$WAIT_SECONDS" has_other_window && xdotool key Down Down Return
fi
check "menu Close ends it" wait_for "$WAIT_SECONDS" ended

echo "$failures failure(s)"
[ "$failures" = 0 ]
