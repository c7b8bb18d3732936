#!/bin/bash
# The timeline window on the screen after a whole automatic cycle on the simulated barrier: the
# real program on a private Xvfb server, a real click on DTR, the timeline opened from the popup
# menu with the keyboard, and its traces read from a screenshot against the journal file the
# program wrote. The window opens fitted to the whole run, so the cycle must be on it. The wheel
# then puts the view at a known scale: zoomed in until the scale stops at its finest (0.1 ms a
# pixel), then out by a known number of notches of 1.5 each. There the press (DTR rising), the car
# in the beam (DSR falling), the beam clear and the closing press must stand where the journal's
# times put them, and one notch more must zoom that scale in by 1.5. Escape closes the window, and
# opened again from the menu it shows the whole run again (both presses), not the view it had.
# Then the same at double scale (QT_SCALE_FACTOR=2): the window fits the screen, the cycle on it.
#   xvfb_timeline_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE
set -u
if [ $# -ne 3 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-timeline-artifacts

# The view's layout (TimelineView): rows of 30 pixels from 8 below its top, DTR first, DSR
# fourth; its label column is 48 pixels wide. One notch of the wheel zooms by 1.5, and the scale
# stops at 0.1 ms a pixel however far it is zoomed in. From there 16 notches out give 65.7 ms a
# pixel: a minute across a window about a thousand pixels wide, and 40 s one notch further in,
# room to spare for the cycle to stay in view while a loaded machine takes its screenshots.
ROW_TOP=8 ROW_HEIGHT=30 DTR_ROW=0 DSR_ROW=3 LABELS=48 ZOOM=1.5
FINEST_MS_PER_PX=0.1 IN_NOTCHES=40 OUT_NOTCHES=16
MS_PER_PX=$(awk -v f=$FINEST_MS_PER_PX -v z=$ZOOM -v n=$OUT_NOTCHES 'BEGIN { printf "%.4f", f * z ^ n }')
YELLOW=255,255,0

# 1280x800: at double scale a screen of 640 by 400, the smallest the timeline is made to fit.
XVFB_SCREEN=1280x800x24 start_display
mkdir -p "$work/run"
install_program "$PROGRAM"
printf 'PORT=SIM\r\nCheck Period In Seconds=5\r\nCheck Interval In Seconds=1\r\n' >"$work/bin/settings.ini"
ln -s "$PICTURES" "$work/run/pic"
journal_dir=$work/state/barrier-emulator
journal() { cat "$journal_dir"/journal-*.csv 2>/dev/null; }
in_journal() { journal | grep -q -- "$1"; }
# first_ms KIND_PATTERN: mono_ms of the first record that matches, after `since` ms.
first_ms() { journal | awk -F, -v p="$1" -v s="${since:-0}" '$0 ~ p && $2 + 0 >= s { print $2; exit }'; }

start_program "$work/run"
first=$(answer_box) || { fail "no start-up box"; exit 1; }
check "start-up information box comes first" [ "$first" = "О программе..." ]
wait_for 100 main_visible || { fail "main window not shown"; exit 1; }
main=$(main_window)
read -r wx wy < <(window_xy "$main")

# ---- one cycle with a car ---------------------------------------------------------------------
# A car that waits at the closed barrier (CTS) drives into the beam as soon as it is open.
check "the journal is written to \$XDG_STATE_HOME/barrier-emulator" wait_for 50 in_journal ',port_opened,'
check "a car comes to wait at the closed barrier" wait_for 300 in_journal ',input,CTS,1,'
xdotool mousemove $((wx + WHITE_X)) $((wy + WHITE_Y))
xdotool mousemove --sync $((wx + DTR_X)) $((wy + DTR_Y)) click 1
xdotool mousemove $((wx + WHITE_X)) $((wy + WHITE_Y))
check "the journal shows the cycle closed" wait_for 300 in_journal ',cycle_closed,,1,,finished'
press=$(first_ms ',press,DTR,1,operator,')
since=$press
car=$(first_ms ',car_in_beam,,1,')
clear=$(first_ms ',beam_clear,,1,')
closing=$(first_ms ',closing_press,,1,')
echo "  journal (ms): press $press, car in the beam $car, beam clear $clear, closing press $closing"
journal >"$artifacts/journal.csv"
[ -n "$press" ] && [ -n "$car" ] && [ -n "$clear" ] && [ -n "$closing" ] ||
  { fail "the cycle's records are not all in the journal"; exit 1; }

# ---- the timeline from the popup menu ---------------------------------------------------------
xdotool mousemove --sync $((wx + WIRE_X)) $((wy + WIRE_Y)) click 3
wait_for 30 has_other_window || fail "the menu did not open"
xdotool key Down Down Down Return  # About, Close, the timeline (separators are skipped)
timeline_window() { xdotool search --onlyvisible --name '^Временная диаграмма линий( - .*)?$' 2>/dev/null | head -n 1; }
wait_for 50 timeline_window >/dev/null || { fail "the timeline window did not open"; exit 1; }
no_timeline() { [ -z "$(timeline_window)" ]; }
tl=$(timeline_window)
read -r tx ty < <(window_xy "$tl")
eval "$(xdotool getwindowgeometry --shell "$tl")"
tw=$WIDTH th=$HEIGHT
sleep 0.5
shot "01-timeline"

# The view is the black area of the window: its top on a column inside it, left of the traces.
column_colours() {  # column_colours X Y0 HEIGHT: "y colour" per pixel of the last screenshot
  convert "$work/last.png" -crop "1x$3+$1+$2" -depth 8 txt:- |
    awk -F'[ ,:()]+' 'NR > 1 { print $2 + '"$2"', $3 "," $4 "," $5 }'
}
# The first six black pixels in a row down the middle: the 8 pixels above the first trace are
# black at every x (the window's texts are black too, but none is six pixels high in one column).
# find_view: view_top and view_left of the timeline window at tx,ty (tw by th) on the last shot.
find_view() {
  view_top=$(column_colours $((tx + tw / 2)) "$ty" "$th" |
    awk '$2 == "0,0,0" { if (++run == 6) { print $1 - 5; exit } next } { run = 0 }')
  [ -n "$view_top" ] || return 1
  view_left=$(convert "$work/last.png" -crop "$((tw))x1+$tx+$((view_top + 2))" -depth 8 txt:- |
    awk -F'[ ,:()]+' 'NR > 1 && $3 "," $4 "," $5 == "0,0,0" { print $1 + '"$tx"'; exit }')
}
find_view || { fail "no view in the timeline window"; exit 1; }
echo "  view at $view_left,$view_top (window $tx,$ty ${tw}x$th)"
row_y() { echo $((view_top + ROW_TOP + $1 * ROW_HEIGHT + ROW_HEIGHT / 2)); }

# edges ROW COLOUR: the x of every rise ("+X") and fall ("-X") of that colour along the row's middle.
edges() {
  convert "$work/last.png" -crop "$((tw - (view_left - tx) - 4))x1+$((view_left + LABELS + 1))+$(row_y "$1")" -depth 8 txt:- |
    awk -F'[ ,:()]+' -v want="$2" -v x0=$((view_left + LABELS + 1)) '
      NR > 1 { on = ($3 "," $4 "," $5 == want); x = $1 + x0
               if (NR > 2 && on != was) printf "%s%d ", (on ? "+" : "-"), x; was = on }'
}
# settled_shot NAME: screenshots until the DTR trace's edges stand the same distances apart in two
# in a row, half a second apart: every notch sent has then been taken in, however loaded the
# machine (following moves the edges along, never apart).
dtr_spacing() { edges $DTR_ROW "$LIME" | tr -d '+-' | awk '{ for (i = 2; i <= NF; ++i) printf "%d ", $i - $(i - 1) }'; }
settled_shot() {
  local i was= now
  for i in $(seq 1 30); do
    shot "$1"
    now=$(dtr_spacing)
    [ -n "$now" ] && [ "$now" = "$was" ] && return 0
    was=$now
    sleep 0.5
  done
  return 1
}
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }
px() { awk -v ms="$1" -v s="$2" 'BEGIN { printf "%.1f", ms / s }'; }  # px MS MS_PER_PIXEL

check_places() {  # check_places MS_PER_PIXEL LABEL: reads both rows and checks the distances
  local scale=$1 what=$2 dtr dsr rises falls
  dtr=$(edges $DTR_ROW "$LIME")
  dsr=$(edges $DSR_ROW "$YELLOW")
  echo "  $what: DTR edges $dtr| DSR edges $dsr"
  read -r -a rises < <(tr ' ' '\n' <<<"$dtr" | grep '^+' | tr -d + | tr '\n' ' ')
  read -r -a falls < <(tr ' ' '\n' <<<"$dsr" | grep '^-' | tr -d - | tr '\n' ' ')
  read -r -a backs < <(tr ' ' '\n' <<<"$dsr" | grep '^+' | tr -d + | tr '\n' ' ')
  [ "${#rises[@]}" -ge 2 ] || { fail "$what: two presses on the DTR trace"; return; }
  [ "${#falls[@]}" -ge 1 ] && [ "${#backs[@]}" -ge 1 ] || { fail "$what: a broken beam on the DSR trace"; return; }
  local n=${#rises[@]} press_x closing_x
  press_x=${rises[n - 2]} closing_x=${rises[n - 1]}
  local fall_x back_x x
  for x in "${falls[@]}"; do [ "$x" -gt "$press_x" ] && { fall_x=$x; break; }; done
  for x in "${backs[@]}"; do [ "$x" -gt "${fall_x:-99999}" ] && { back_x=$x; break; }; done
  [ -n "${fall_x:-}" ] && [ -n "${back_x:-}" ] || { fail "$what: the beam broken after the press"; return; }
  pressed_for=$((closing_x - press_x))
  check "$what: press to closing press $pressed_for px, journal $(px "$(awk -v a="$closing" -v b="$press" 'BEGIN { print a - b }')" "$scale") px" \
    near "$pressed_for" "$(px "$(awk -v a="$closing" -v b="$press" 'BEGIN { print a - b }')" "$scale")" 3
  check "$what: press to car in the beam $((fall_x - press_x)) px, journal $(px "$(awk -v a="$car" -v b="$press" 'BEGIN { print a - b }')" "$scale") px" \
    near "$((fall_x - press_x))" "$(px "$(awk -v a="$car" -v b="$press" 'BEGIN { print a - b }')" "$scale")" 3
  check "$what: beam broken $((back_x - fall_x)) px, journal $(px "$(awk -v a="$clear" -v b="$car" 'BEGIN { print a - b }')" "$scale") px" \
    near "$((back_x - fall_x))" "$(px "$(awk -v a="$clear" -v b="$car" 'BEGIN { print a - b }')" "$scale")" 3
}
# both_presses_shown WHAT: the DTR trace on the last screenshot holds both presses of the cycle.
both_presses_shown() {
  local dtr
  dtr=$(edges $DTR_ROW "$LIME")
  echo "  $1: DTR edges $dtr"
  check "$1 (both presses on the DTR trace)" [ "$(tr ' ' '\n' <<<"$dtr" | grep -c '^+')" -ge 2 ]
}
# ---- opened fitted to the run, then put at the known scale with the wheel --------------------
both_presses_shown "the timeline opens with the whole cycle on it"
# Over the label column, where the cursor line is not drawn. The view follows the present all the
# while, so the right edge stays "now" through every notch.
xdotool mousemove --sync $((view_left + 10)) $((view_top + 40))
xdotool click --repeat $IN_NOTCHES --delay 30 4
xdotool click --repeat $OUT_NOTCHES --delay 30 5
settled_shot "02-known-scale" || fail "the view did not settle after the wheel"
check_places "$MS_PER_PX" "at $MS_PER_PX ms a pixel"
before=$pressed_for

# ---- one notch of the wheel zooms in ----------------------------------------------------------
# Over the label column, where the cursor line is not drawn.
xdotool click 4
settled_shot "03-zoomed" || fail "the view did not settle after the wheel"
check_places "$(awk -v s=$MS_PER_PX -v z=$ZOOM 'BEGIN { print s / z }')" "zoomed in by one notch"
check "zoom changed the scale ($before px -> $pressed_for px)" [ "$pressed_for" -gt "$before" ]

# ---- closed with Escape, opened again: fitted to the run again -------------------------------
xdotool mousemove --sync $((view_left + 10)) $((view_top + 40)) click 1  # the timeline takes the keys
xdotool key Escape
check "Escape closes the timeline" wait_for 50 no_timeline
xdotool mousemove --sync $((wx + WIRE_X)) $((wy + WIRE_Y)) click 3
wait_for 30 has_other_window || fail "the menu did not open a second time"
xdotool key Down Down Down Return
wait_for 50 timeline_window >/dev/null || { fail "the timeline window did not open a second time"; exit 1; }
sleep 0.5
shot "04-opened-again"
both_presses_shown "opened again, the timeline is fitted to the run again"

kill -TERM "$prog"
check "SIGTERM ends the program" wait_for 100 ended
check "the journal ends its session on SIGTERM" in_journal ',session_end,'

# ---- at double scale ------------------------------------------------------------------------------
# The program again, at QT_SCALE_FACTOR=2: every length of the window and the view twice as long.
# A cycle from a click on DTR, then the timeline from the menu: it fits on the screen, shows both
# presses on its DTR trace, and its view stands where twice the layout's lengths put it.
S=2
main2x() { windows | awk -v w=$((436 * S)) -v h=$((232 * S)) '$4 == w && $5 == h { print $1; exit }'; }
main2x_visible() { [ -n "$(main2x)" ]; }
PROGRAM_ENV+=(QT_SCALE_FACTOR=$S)
start_program "$work/run"
answer_box >/dev/null || { fail "double scale: no start-up box"; exit 1; }
wait_for 100 main2x_visible || { fail "double scale: main window not shown at ${S}x"; exit 1; }
read -r wx wy < <(window_xy "$(main2x)")
since=$(journal | awk -F, '$4 == "session_start" { s = $2 } END { print s }')
xdotool mousemove --sync $((wx + S * DTR_X)) $((wy + S * DTR_Y)) click 1
xdotool mousemove $((wx + S * WHITE_X)) $((wy + S * WHITE_Y))
closed_since() { journal | awk -F, -v s="$since" '$2 + 0 >= s && $4 == "cycle_closed" { f = 1 } END { exit !f }'; }
check "double scale: the cycle closes" wait_for 300 closed_since
xdotool mousemove --sync $((wx + S * WIRE_X)) $((wy + S * WIRE_Y)) click 3
wait_for 30 has_other_window || fail "double scale: the menu did not open"
xdotool key Down Down Down Return
wait_for 50 timeline_window >/dev/null || { fail "double scale: the timeline window did not open"; exit 1; }
tl=$(timeline_window)
read -r tx ty < <(window_xy "$tl")
eval "$(xdotool getwindowgeometry --shell "$tl")"
tw=$WIDTH th=$HEIGHT
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
check "double scale: the timeline (${tw}x$th at $tx,$ty) fits on the ${sw}x$sh screen" \
  [ "$tx" -ge 0 -a "$ty" -ge 0 -a $((tx + tw)) -le "$sw" -a $((ty + th)) -le "$sh" ]
sleep 0.5
shot "05-double-scale"
find_view || { fail "double scale: no view in the timeline window"; exit 1; }
ROW_TOP=$((S * ROW_TOP)) ROW_HEIGHT=$((S * ROW_HEIGHT)) LABELS=$((S * LABELS))
echo "  double scale: view at $view_left,$view_top"
both_presses_shown "double scale: at twice the row's height"
kill -TERM "$prog"
check "double scale: SIGTERM ends the program" wait_for 100 ended
echo "$failures failure(s)"
[ "$failures" = 0 ]
