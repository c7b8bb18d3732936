#!/bin/bash
# What a port that never stops sending costs the program, against the same program on a port that
# sends nothing, measured in the same run:
#   bench/receive_flood_bench.sh [--seconds N] BUILD_DIR
# Each run starts the program on a private Xvfb with an XEmbed tray host (trayer), on a
# pseudo-terminal whose far end writes as fast as the terminal takes it (the flood) or writes
# nothing (the baseline), answers the start-up box and samples the program every second for
# N seconds (default 120). Every receive-buffer mark asks for a balloon; the balloons are paced and
# drawn in one reused window, and the journal keeps a bounded history of the records.
#   rss start/end   resident memory, kB
#   growth          kB per second over the last quarter of the run (0 once everything has filled)
#   cpu             per cent of one core over the run
#   received        bytes per second the far end got into the terminal
set -u
seconds=120
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then sed -n '4p' "$0" >&2; exit 2; fi
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$build/barrier-emulator" ] || { echo "missing $build/barrier-emulator: build first" >&2; exit 2; }

source "$root/tests/shell/xvfb_lib.sh"
work=$(mktemp -d) pids=() prog=
trap cleanup EXIT
trap 'exit 1' TERM INT HUP
export XDG_RUNTIME_DIR=$work/xdg && mkdir -m 700 "$XDG_RUNTIME_DIR"
start_display
install_program "$build/barrier-emulator"
mkdir -p "$work/run" && ln -s "$root/pic" "$work/run/pic"

# feeder FLOOD COUNT_FILE: a pseudo-terminal; prints the far end's name, then keeps it drained and,
# with FLOOD=1, full. Writes the bytes it got in to COUNT_FILE every second.
feeder() {
  exec python3 -c '
import os, select, sys, time
flood, count_file = sys.argv[1] == "1", sys.argv[2]
master, slave = os.openpty()
print(os.ttyname(slave), flush=True)
os.set_blocking(master, False)
chunk, sent, last = b"B" * 4096, 0, 0.0
while True:
    readable, writable, _ = select.select([master], [master] if flood else [], [], 1)
    if readable:
        try: os.read(master, 65536)
        except OSError: pass
    if writable:
        try: sent += os.write(master, chunk)
        except OSError: time.sleep(0.001)
    if time.monotonic() - last >= 1:
        last = time.monotonic()
        with open(count_file, "w") as f: f.write(str(sent))
' "$1" "$2"
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$prog/stat"; }
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$prog/status"; }

run() {  # run NAME FLOOD: prints "rss_start rss_end growth cpu received"
  # Runs in a command substitution: what it starts, it ends itself.
  local name=$1 flood=$2 count=$work/count-$1 port i t0 t1 rss=() c0 c1 b0 b1 quarter feeding
  feeder "$flood" "$count" >"$work/pty-$name" &
  feeding=$!
  wait_for 50 test -s "$work/pty-$name" || { echo "no pseudo-terminal" >&2; kill "$feeding"; exit 1; }
  port=$(head -n 1 "$work/pty-$name")
  printf 'PORT=%s\r\n' "$port" >"$work/bin/settings.ini"
  start_program "$work/run"
  answer_box >/dev/null && wait_for 100 main_visible ||
    { echo "no start-up box or main window" >&2; kill "$prog" "$feeding"; exit 1; }
  c0=$(cpu_ticks) b0=$(cat "$count" 2>/dev/null || echo 0) t0=$(date +%s.%N)
  for ((i = 0; i <= seconds; i++)); do
    rss+=("$(rss_kb)")
    echo "  $name: ${i} s, rss ${rss[-1]} kB" >&2
    [ "$i" -lt "$seconds" ] && sleep 1
  done
  c1=$(cpu_ticks) b1=$(cat "$count" 2>/dev/null || echo 0) t1=$(date +%s.%N)
  kill "$prog" "$feeding" && wait "$prog" "$feeding" 2>/dev/null
  quarter=$((seconds / 4 > 0 ? seconds / 4 : 1))
  awk -v s="${rss[0]}" -v e="${rss[-1]}" -v q0="${rss[seconds - quarter]}" -v q="$quarter" \
      -v c="$((c1 - c0))" -v hz="$(getconf CLK_TCK)" -v b="$((b1 - b0))" -v t0="$t0" -v t1="$t1" \
      'BEGIN { d = t1 - t0; printf "%d %d %.3f %.3f %.0f\n", s, e, (e - q0) / q, 100 * c / hz / d, b / d }'
}

baseline=$(run baseline 0)
flood=$(run flood 1)
echo "pseudo-terminal, $seconds s each"
printf '%-30s %12s %12s   %s\n' "" flood baseline "ratio flood/baseline"
row() {  # row LABEL COLUMN
  awk -v l="$1" -v c="$2" -v f="$flood" -v b="$baseline" 'BEGIN {
    split(f, F, " "); split(b, B, " ");
    printf "%-30s %12.3f %12.3f   %s\n", l, F[c], B[c], (B[c] != 0) ? sprintf("%.3f", F[c] / B[c]) : "-" }'
}
row "rss at the start (kB)" 1
row "rss at the end (kB)" 2
row "growth, last quarter (kB/s)" 3
row "cpu (% of a core)" 4
row "received (bytes/s)" 5
