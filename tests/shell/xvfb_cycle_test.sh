#!/bin/bash
# Follows whole automatic barrier cycles on the screen: the real program on the simulated barrier,
# on a private Xvfb server, driven by real clicks on the DTR circle and watched through screenshots.
#   xvfb_cycle_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE
# Each screenshot is reduced to four observations (DTR colour, DSR colour, barrier picture open or
# closed, car picture present or not); every change is logged with its time and its screenshot is
# kept in ./xvfb-cycle-artifacts/. The test asserts the order of what the operator sees:
# opening press -> release -> car in the beam -> beam clear -> closing press -> release, and that
# the closing press never comes while a car stands in the beam. Cars arrive at random, so cycles
# follow one another until CAR_CYCLES_WANTED of them had a car pass, at most MAX_CYCLES. Then the
# simulated cable is pulled while a cycle waits to close (the program's opt-in test control:
# BARRIER_SIM_CABLE_SIGNALS=1, SIGUSR1 pulls, SIGUSR2 plugs back): one balloon, the inputs black,
# nothing pressed while away; plugged back: one balloon, and the cycle finishes. The time limit of
# the whole run is the launcher's (tests/support/timed_test.sh, as ctest starts it).
set -u
if [ $# -ne 3 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-cycle-artifacts

# Cars come at random; while the barrier is closed they queue, so after the first cycle nearly
# every cycle lets one through. Two cycles with a car give two chances to catch a closing press
# that does not wait for the beam.
CAR_CYCLES_WANTED=2 MAX_CYCLES=6
# The automation's timing from the settings file: the press is held a little over INTERVAL
# seconds, the closing press comes a little over PERIOD seconds after the release. Long enough for
# the screenshots of a loaded machine to catch each press, and to pull the cable before the
# closing press falls due.
INTERVAL=3 PERIOD=8
# Generous limits for one step on a loaded machine; the real steps take seconds.
STEP_LIMIT=30

# Points of the window: the DSR circle, and a point of the car picture that only the car covers
# (its red body beside the headlight; the empty lane leaves the screen black there).
DSR_X=35 DSR_Y=91 CAR_X=359 CAR_Y=203 CTS_X=107 CTS_Y=91 DCD_X=15 DCD_Y=53  # DCD off its digit
YELLOW=255,255,0 CAR_RED=210,30,30

start_display
mkdir -p "$work/run"
install_program "$PROGRAM"
printf 'PORT=SIM\r\nCheck Period In Seconds=%s\r\nCheck Interval In Seconds=%s\r\n' \
  "$PERIOD" "$INTERVAL" >"$work/bin/settings.ini"
ln -s "$PICTURES" "$work/run/pic"

# ---- observing the screen ---------------------------------------------------------------------
t0=$EPOCHREALTIME
now() { echo "${EPOCHREALTIME//[.,]/} ${t0//[.,]/}" | awk '{ printf "%.2f", ($1 - $2) / 1e6 }'; }
colour_name() {
  case $1 in
    "$LIME") echo lime ;; "$BLACK") echo black ;; "$YELLOW") echo yellow ;; *) echo "other($1)" ;;
  esac
}
changes=0 state= state_time=
# observe: one screenshot; sets `state` to "DTR DSR BARRIER CAR" and `state_time`; logs changes.
observe() {
  local dtr dsr boom car
  import -window root "$work/last.png" 2>/dev/null || return 1
  state_time=$(now)
  { read -r dtr; read -r dsr; read -r boom; read -r car; } < <("$PROBE" "$work/last.png" \
    $((wx + DTR_X)) $((wy + DTR_Y)) $((wx + DSR_X)) $((wy + DSR_Y)) \
    $((wx + BOOM_X)) $((wy + BOOM_Y)) $((wx + CAR_X)) $((wy + CAR_Y)))
  [ "$boom" = "$BLACK" ] && boom=closed || boom=open
  [ "$car" = "$CAR_RED" ] && car=car || car=no-car
  local next="$(colour_name "$dtr") $(colour_name "$dsr") $boom $car"
  if [ "$next" != "$state" ]; then
    changes=$((changes + 1))
    state=$next
    printf '%7ss  #%03d  DTR %s  DSR %s  barrier %s  %s\n' "$state_time" "$changes" $state \
      >>"$artifacts/states.txt"
    [ "$changes" -le 300 ] && cp "$work/last.png" "$artifacts/$(printf 'state-%03d' "$changes").png"
  fi
}
# wait_state PATTERN SECONDS: observes until the state matches the (extended) regex.
wait_state() {
  local limit=$(($(date +%s) + $2))
  while [ "$(date +%s)" -le "$limit" ]; do
    observe && [[ $state =~ $1 ]] && return 0
    sleep 0.1
  done
  echo "  state '$state', wanted /$1/"
  return 1
}
# The pointer comes from elsewhere (a synchronous move to where the pointer already is waits for
# a motion event that never comes) and leaves again, so that no hint covers the window.
click_dtr() {
  xdotool mousemove $((wx + WHITE_X)) $((wy + WHITE_Y))
  xdotool mousemove --sync $((wx + DTR_X)) $((wy + DTR_Y)) click 1
  xdotool mousemove $((wx + WHITE_X)) $((wy + WHITE_Y))
}
matches() { [[ $1 =~ $2 ]]; }  # matches TEXT REGEX
is_colour() { observe && [ "$(pixel "$1" "$2")" = "$3" ]; }  # is_colour X Y COLOUR: on a new screenshot
later_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }  # later_than A B: A > B

# ---- start-up ---------------------------------------------------------------------------------
export BARRIER_SIM_CABLE_SIGNALS=1
start_program "$work/run"
first=$(answer_box) || { fail "no start-up box"; exit 1; }
check "start-up information box comes first" [ "$first" = "О программе..." ]
wait_for "$WAIT_SECONDS" main_visible || { fail "main window not shown (the simulated port may not open)"; exit 1; }
check "no error box: the simulated port opened" no_other_window
main=$(main_window)
read -r wx wy < <(window_xy "$main")
echo "# time from start-up, the four observations of each changed screenshot" >"$artifacts/states.txt"

check "after start: DTR black, DSR yellow (beam powered and clear), barrier closed, no car" \
  wait_state '^black yellow closed no-car$' $STEP_LIMIT
cp "$work/last.png" "$artifacts/01-started.png"
check "after start: RTS lime (it powers the beam)" \
  [ "$(pixel $((wx + RTS_X)) $((wy + RTS_Y)))" = "$LIME" ]

# ---- cycles -----------------------------------------------------------------------------------
# follow_cycle: from the click that starts a cycle to the release of its closing press. Phases:
# 1 opening press (DTR lime, barrier open), 2 released and waiting (DTR black, barrier open),
# 3 closing press (DTR lime, barrier closed), 4 done (DTR black, barrier closed). Sets `saw_car`
# when a whole car passage (DSR black with the car, then DSR yellow with the empty lane) was seen
# while waiting; returns 1 when the order was broken (the failures are reported), 2 when the
# cycle proves nothing (its closing press fell between two screenshots, or a car met it).
follow_cycle() {
  local click_time=$1 phase=1 next car_state=clear before limit saw_closing_press= undecided=
  saw_car=
  wait_state '^lime ' $STEP_LIMIT || { fail "opening press not shown"; return 1; }
  check "opening press: the open barrier shown with DTR lime ($state)" \
    matches "$state" '^lime [a-z]+ open'
  limit=$(($(date +%s) + 4 * STEP_LIMIT))
  while [ "$phase" -lt 4 ]; do
    [ "$(date +%s)" -le "$limit" ] || { fail "cycle stuck in phase $phase ($state)"; return 1; }
    sleep 0.1
    observe || continue
    case $state in
      "lime "*" open "*) next=1 ;; "black "*" open "*) next=2 ;;
      "lime "*" closed "*) next=3 ;; "black "*" closed "*) next=4 ;;
      *) fail "unexpected look: $state"; return 1 ;;
    esac
    if [ "$next" -lt "$phase" ]; then fail "went back from phase $phase to $next ($state)"; return 1; fi
    before=$car_state
    case $state in
      *" black "*" car") car_state=in-beam ;;
      *" yellow "*" no-car") [ "$car_state" = in-beam ] && car_state=passed ;;
      *) continue ;;  # the indicator and the picture disagree: a screenshot between two paints
    esac
    if [ "$next" = 2 ] && [ "$phase" = 1 ]; then
      check "release not before the interval after the click ($state_time s)" \
        later_than "$state_time" "$(awk -v a="$click_time" -v i=$INTERVAL 'BEGIN { print a + i }')"
    fi
    if [ "$next" -ge 3 ] && [ "$phase" -lt 3 ]; then  # the closing press has come
      if [ "$car_state" = in-beam ] && [ "$before" = in-beam ]; then
        fail "closing press while a car stands in the beam"; return 1
      fi
      check "closing press not before interval + period after the click ($state_time s)" \
        later_than "$state_time" "$(awk -v a="$click_time" -v i=$INTERVAL -v p=$PERIOD 'BEGIN { print a + i + p }')"
      [ "$car_state" = passed ] && saw_car=yes
    fi
    [ "$next" = 3 ] && saw_closing_press=yes
    # A car the barrier lets in as it reaches the open position can meet the closing press that
    # the program sent before it heard of that car: not the program's fault, but no proof either.
    if [ "$next" -ge 3 ] && [ "$car_state" = in-beam ] && [ "$before" != in-beam ] && [ -z "$undecided" ]; then
      echo "  a car drove into the beam just as the closing press came"
      undecided=yes
    fi
    phase=$next
  done
  [ -z "$undecided" ] || return 2
  [ -n "$saw_closing_press" ] || { echo "  the closing press itself was not caught on a screenshot"; return 2; }
  return 0
}

car_cycles=0
for cycle in $(seq 1 $MAX_CYCLES); do
  # A finished cycle leaves the button released, for the operator too: one click starts the next.
  [ "$cycle" -gt 1 ] && sleep 1  # apart from the last click, so that the two are no double click
  echo "# cycle $cycle: click on DTR at $(now) s" >>"$artifacts/states.txt"
  click_time=$(now)
  click_dtr
  follow_cycle "$click_time"
  result=$?
  [ "$result" = 1 ] || [ "$failures" != 0 ] && break
  [ "$result" = 2 ] && continue
  if [ -z "$saw_car" ]; then
    echo "  cycle $cycle closed without a car passing; another one"
    continue
  fi
  pass "cycle $cycle: open, release, car in the beam, beam clear, closing press, release"
  car_cycles=$((car_cycles + 1))
  [ "$car_cycles" -ge "$CAR_CYCLES_WANTED" ] && break
done
cp "$work/last.png" "$artifacts/02-cycles-done.png"
[ "$failures" = 0 ] && check "$CAR_CYCLES_WANTED whole cycles with a car passing seen (in $cycle cycles)" \
  [ "$car_cycles" -ge "$CAR_CYCLES_WANTED" ]

# After the closing press's release nothing more happens.
if [ "$failures" = 0 ]; then
  sleep 2
  observe
  check "the cycle rests after it is done ($state)" matches "$state" '^black [a-z]+ closed'
fi

# ---- a click while the cycle waits to close ----------------------------------------------------
closing_presses() { cat "$work"/state/barrier-emulator/journal-*.csv 2>/dev/null | grep -c ',closing_press,'; }
# The barrier stands open: the click only switches the operator's request off and sends nothing
# (a press would close the barrier, on a car perhaps). The closing press still follows, and the
# barrier closes: on the screen, and on the simulated barrier's open limit (DCD), which must go
# black and stay black once the boom has had time to travel.
if [ "$failures" = 0 ]; then
  echo "# a click while waiting to close: a new cycle at $(now) s" >>"$artifacts/states.txt"
  sleep 1
  click_dtr
  check "waiting click: the opening press shown" wait_state '^lime [a-z]+ open' $STEP_LIMIT
  check "waiting click: released, waiting to close" wait_state '^black [a-z]+ open' $STEP_LIMIT
  check "waiting click: the barrier reached its open limit (DCD yellow)" \
    wait_for $STEP_LIMIT is_colour $((wx + DCD_X)) $((wy + DCD_Y)) "$YELLOW"
  echo "# the click while waiting at $(now) s" >>"$artifacts/states.txt"
  closing_presses_before=$(closing_presses)
  sleep 1
  click_dtr
  sleep 1
  observe
  check "waiting click: nothing pressed, the barrier still open ($state)" matches "$state" '^black [a-z]+ open'
  check "waiting click: DCD still yellow (the barrier did not move)" \
    [ "$(pixel $((wx + DCD_X)) $((wy + DCD_Y)))" = "$YELLOW" ]
  shot "05-click-while-waiting"
  # The press lasts INTERVAL seconds, shorter than a screenshot can take on a loaded machine: the
  # journal says it came; the screen shows the barrier closed after it, below.
  more_closing_presses() { [ "$(closing_presses)" -gt "$closing_presses_before" ]; }
  check "waiting click: the closing press follows (journal)" wait_for $((2 * STEP_LIMIT)) more_closing_presses
  check "waiting click: the closing press released" wait_state '^black [a-z]+ closed' $STEP_LIMIT
  check "waiting click: DCD goes black (the barrier left its open limit)" \
    wait_for $STEP_LIMIT is_colour $((wx + DCD_X)) $((wy + DCD_Y)) "$BLACK"
  sleep 5  # the boom's travel and more: a barrier turned back would be open again by now
  observe
  check "waiting click: the barrier closed on the screen ($state)" matches "$state" '^black [a-z]+ closed'
  check "waiting click: DCD stays black (the simulated barrier is closed)" \
    [ "$(pixel $((wx + DCD_X)) $((wy + DCD_Y)))" = "$BLACK" ]
  shot "06-closed-after-the-waiting-click"
fi

# ---- the cable pulled while the cycle waits to close, and plugged back in ---------------------
# A balloon shows for a few seconds only, and on a loaded machine the screenshots that follow a
# pull can take longer than that: a watcher records the program's other windows (a balloon is one;
# an error box would be another) from the signal on, while the screen is observed.
# start_watching FILE / stop_watching: the watcher appends the ids it sees to FILE.
start_watching() {
  : >"$1"
  (while :; do other_windows | awk '{ print $1 }' >>"$1"; sleep 0.2; done) &
  watcher=$!
  pids+=("$watcher")
}
stop_watching() { kill "$watcher"; wait "$watcher" 2>/dev/null; }
windows_seen() { sort -u "$1" | grep -c .; }  # windows_seen FILE: how many different ids
seen_a_window() { [ -s "$1" ]; }
if [ "$failures" = 0 ]; then
  echo "# the cable: a new cycle at $(now) s" >>"$artifacts/states.txt"
  sleep 1
  click_dtr
  check "unplug test: the opening press shown" wait_state '^lime [a-z]+ open' $STEP_LIMIT
  check "unplug test: released, waiting to close" wait_state '^black [a-z]+ open' $STEP_LIMIT
  echo "# the cable pulled at $(now) s" >>"$artifacts/states.txt"
  start_watching "$work/pulled-windows"
  kill -USR1 "$prog"
  check "pulled: DSR black while the port is away" wait_state '^black black open' $STEP_LIMIT
  shot "03-cable-pulled"
  check "pulled: CTS black" [ "$(pixel $((wx + CTS_X)) $((wy + CTS_Y)))" = "$BLACK" ]
  check "pulled: DCD black" [ "$(pixel $((wx + DCD_X)) $((wy + DCD_Y)))" = "$BLACK" ]
  # The program has told the loss once a window shows; from then on it stays away for longer than
  # the period: the closing press falls due meanwhile and must wait, and no second window comes.
  wait_for $STEP_LIMIT seen_a_window "$work/pulled-windows"
  sleep $((PERIOD + 3))
  stop_watching
  balloons=$(windows_seen "$work/pulled-windows")
  check "pulled: one balloon, no box ($balloons windows)" [ "$balloons" = 1 ]
  observe
  check "pulled: nothing pressed while away ($state)" matches "$state" '^black black open'
  echo "# the cable plugged back in at $(now) s" >>"$artifacts/states.txt"
  start_watching "$work/back-windows"
  kill -USR2 "$prog"
  check "back: the cycle's closing press comes after the return" wait_state '^lime [a-z]+ closed' $((2 * STEP_LIMIT))
  shot "04-closing-press-after-return"
  check "back: the closing press released" wait_state '^black [a-z]+ closed' $STEP_LIMIT
  sleep 3
  stop_watching
  balloons=$(windows_seen "$work/back-windows")
  wait_for "$WAIT_SECONDS" no_other_window
  check "back: one balloon, no box ($balloons windows)" [ "$balloons" -le 1 ]
  check "back: the inputs shown again (DSR yellow)" wait_state '^black yellow closed' $STEP_LIMIT
fi

kill -TERM "$prog"
check "SIGTERM ends the program" wait_for "$WAIT_SECONDS" ended
echo "observed states (also in $artifacts/states.txt):"
sed 's/^/  /' "$artifacts/states.txt"
echo "$failures failure(s)"
[ "$failures" = 0 ]
