#!/bin/bash
# The journal's troubles in the real program on a private Xvfb server, on the simulated barrier.
# 1. A regular file stands where the state folder should be: the operator is told once, on
#    standard error and in a balloon, however many records fail after it; the program runs on.
#    When the folder can be made, the journal resumes with a "dropped" record for what it lost.
# 2. A link stands at the name of the day's first journal file: its target is left alone, the
#    journal goes on in the next name, and standard error says so once.
#   xvfb_journal_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE
set -u
if [ $# -ne 3 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-journal-artifacts

NOT_WRITTEN='Журнал не записывается на диск: Not a directory'
REFUSED='Журнал не пишет в чужой файл'

start_display
mkdir -p "$work/run"
install_program "$PROGRAM"
printf 'PORT=SIM\r\n' >"$work/bin/settings.ini"
ln -s "$PICTURES" "$work/run/pic"
journal_dir=$work/state/barrier-emulator
told() { grep -c -- "$1" "$work/program.log"; }  # told TEXT: lines of standard error that say it

about_box() { xdotool search --onlyvisible --pid "$prog" --name '^О программе\.\.\.$' 2>/dev/null | head -n 1; }
has_about_box() { [ -n "$(about_box)" ]; }
answer_about() {  # the start-up box, by its caption (a balloon may stand beside it)
  local id end
  wait_for "$WAIT_SECONDS" has_about_box || return 1
  id=$(about_box)
  end=$((SECONDS + WAIT_SECONDS))
  while [ "$SECONDS" -le "$end" ]; do
    xdotool windowfocus "$id" 2>/dev/null
    xdotool key Return
    wait_for 1 window_gone "$id" && return 0
  done
  return 1
}
# Windows of the program besides the main window and the start-up box (a balloon).
balloon_shown() { other_windows | grep -v ' О программе\.\.\.$' | grep -q .; }
stop_program() {
  kill -TERM "$prog"
  check "$1: SIGTERM ends the program" wait_for "$WAIT_SECONDS" ended
}
toggle_rts() {  # clicks on RTS, each a record that fails to reach the disk
  local i
  xdotool mousemove --sync $((wx + RTS_X)) $((wy + RTS_Y))
  for i in 1 2 3 4; do
    xdotool click 1
    sleep 0.4
  done
  xdotool mousemove $((wx + WHITE_X)) $((wy + WHITE_Y))
}

# ---- 1. no state folder -----------------------------------------------------------------------
printf 'not a folder\n' >"$work/state"
start_program "$work/run"
check "unwritable: a balloon comes with the start-up box" wait_for "$WAIT_SECONDS" balloon_shown
shot "01-balloon"
answer_about || { fail "no start-up box"; exit 1; }
wait_for "$WAIT_SECONDS" main_visible || { fail "main window not shown"; exit 1; }
read -r wx wy < <(window_xy "$(main_window)")
toggle_rts
sleep 1
check "unwritable: standard error tells it once ($(told "$NOT_WRITTEN") times)" [ "$(told "$NOT_WRITTEN")" = 1 ]
check "unwritable: the program runs on" [ -n "$(main_window)" ]

rm "$work/state"  # the folder can be made now
toggle_rts
check "the journal resumes once the folder can be made" \
  wait_for "$WAIT_SECONDS" sh -c "cat \"$journal_dir\"/journal-*.csv 2>/dev/null | grep -q ,output,RTS,"
check "resumed: a dropped record counts what was lost" \
  wait_for "$WAIT_SECONDS" sh -c "grep -q ',dropped,,[1-9][0-9]*,,' \"$journal_dir\"/journal-*.csv"
check "resumed: the file begins with its header" \
  [ "$(head -n 1 "$journal_dir"/journal-*-000.csv)" = 'seq,mono_ms,wall_utc,kind,line,value,source,detail' ]
stop_program "unwritable"
check "unwritable: still told once" [ "$(told "$NOT_WRITTEN")" = 1 ]
cp "$work/program.log" "$artifacts/unwritable.log"

# ---- 2. a link planted at the day's first name ------------------------------------------------
rm -rf "$work/state"
mkdir -p "$journal_dir"
today=$(date -u +%F)
printf 'mine\n' >"$work/precious"
ln -s "$work/precious" "$journal_dir/journal-$today-000.csv"
: >"$work/program.log"
start_program "$work/run"
answer_about || { fail "no start-up box"; exit 1; }
wait_for "$WAIT_SECONDS" main_visible || { fail "main window not shown"; exit 1; }
check "planted: the journal goes on in the next name" \
  wait_for "$WAIT_SECONDS" sh -c "grep -q ',port_opened,' \"$journal_dir/journal-$today-001.csv\""
check "planted: the link's target is left alone" [ "$(cat "$work/precious")" = mine ]
check "planted: the link is still a link" [ -L "$journal_dir/journal-$today-000.csv" ]
check "planted: standard error says so once ($(told "$REFUSED") times)" [ "$(told "$REFUSED")" = 1 ]
stop_program "planted"
cp "$work/program.log" "$artifacts/planted.log"
echo "$failures failure(s)"
[ "$failures" = 0 ]
