#!/bin/bash
# What the program costs while it stands idle, and how fast it starts, against a baseline measured
# in the same run: a minimal Qt program with the same start-up box, a window of the same size and
# a 100 ms UI timer that always ticks (bench/idle_baseline_window.cpp).
#   bench/idle_bench.sh [--runs N] [--idle SECONDS] [--settle SECONDS] [--no-tray] BUILD_DIR [PORT]
# PORT (default SIM) goes into the program's settings file; use SIM or a pseudo-terminal, never
# COM1 (that is /dev/ttyS0, the console of many machines). Each run starts the program on a
# private Xvfb with a tray host (none with --no-tray), answers the start-up box, waits for the
# main window, lets it settle (--settle, default 3 s), then counts for --idle seconds (default 20). On SIM the first car
# comes to the closed barrier 4 to 12 s after the start and switches CTS on (a real line event,
# with its journal record and repaint); --settle 15 leaves it out of the window. Runs alternate baseline and ours;
# medians are printed with the ratio ours / baseline (below 1: ours costs less).
#   launch    fork to main window mapped, less the time the start-up box waited for its answer
#   wakeups   context switches of all the program's threads per second (/proc task status)
#   cpu       CPU time of all its threads, per cent of one core
#   CPU time to the start-up box / main window: the program's CPU time when it was mapped, a
#             start-up figure that depends less on what else the machine is doing
#   RSS at rest  resident memory at the end of the counted time
set -u
runs=3 idle=20 settle=3 tray=
while [ $# -gt 0 ]; do
  case $1 in
    --no-tray) tray=notray; shift ;;
    --runs) runs=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then sed -n '4,8p' "$0" >&2; exit 2; fi
build=$(realpath "$1") port=${2:-SIM}
case $port in
  COM1 | com1 | /dev/ttyS0 | ttyS0) echo "refused: $port may be the console; use SIM or a pty" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
probe=$build/bench/idle_launch_probe baseline=$build/bench/idle_baseline_window
for f in "$build/barrier-emulator" "$probe" "$baseline"; do
  [ -x "$f" ] || { echo "missing $f: build first (tools/build.sh)" >&2; exit 2; }
done

source "$root/tests/shell/xvfb_lib.sh"
work=$(mktemp -d) pids=()
trap cleanup EXIT
trap 'exit 1' TERM INT HUP
export XDG_RUNTIME_DIR=$work/xdg && mkdir -m 700 "$XDG_RUNTIME_DIR"
start_display $tray

mkdir -p "$work/run"
install_program "$build/barrier-emulator"
ln -s "$root/pic" "$work/run/pic"
settings() { printf 'PORT=%s\r\n' "$port" >"$work/bin/settings.ini"; }

declare -A results
measure() {  # measure NAME PROGRAM: one run; appends "launch before after wakeups cpu threads"
  local line
  line=$("$probe" --idle "$idle" --settle "$settle" "$work/run" "$2") || { echo "run of $1 failed" >&2; exit 1; }
  echo "  $1: launch ${line%% *} ms, wakeups/s $(cut -d' ' -f4 <<<"$line"), cpu % $(cut -d' ' -f5 <<<"$line")" >&2
  results[$1]+="$line"$'\n'
}
for ((i = 1; i <= runs; i++)); do
  echo "run $i of $runs" >&2
  measure baseline "$baseline"
  settings
  measure ours "$work/bin/barrier-emulator"
done

median() {  # median NAME COLUMN
  printf '%s' "${results[$1]}" | awk -v c="$2" 'NF { print $c }' | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
row() {  # row LABEL COLUMN UNIT
  local b o
  b=$(median baseline "$2") o=$(median ours "$2")
  awk -v l="$1" -v b="$b" -v o="$o" -v u="$3" \
    'BEGIN { printf "%-34s %10.3f %10.3f   %s\n", l " (" u ")", o, b, (b > 0) ? sprintf("%.3f", o / b) : "-" }'
}
echo "port $port, ${tray:+no tray host, }$runs runs, ${idle} s idle each after ${settle} s; medians"
printf '%-34s %10s %10s   %s\n' "" ours baseline "ratio ours/baseline"
row "launch to main window" 1 ms
row "  before the start-up box" 2 ms
row "  after the start-up box" 3 ms
row "wake-ups at idle" 4 "per s"
row "CPU at idle" 5 "% of a core"
row "threads" 6 count
row "CPU time to the start-up box" 7 ms
row "CPU time to the main window" 8 ms
row "RSS at rest" 9 kB
