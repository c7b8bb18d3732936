#!/bin/bash
# An endurance run in the real program on a private Xvfb server, on the simulated barrier with a
# fault: started unattended from the command line (no start-up box, no chooser), three short
# cycles, the report written beside the journal and a balloon naming it; the report's numbers
# checked against the journal; its page opened in a headless browser and screenshot.
#   xvfb_endurance_test.sh PROGRAM PICTURE_FOLDER PIXEL_PROBE
# Without chromium the browser's part is skipped (status 77 at the end when that was all).
set -u
if [ $# -ne 3 ]; then echo "usage: $0 PROGRAM PICTURE_FOLDER PIXEL_PROBE" >&2; exit 2; fi
PROGRAM=$(realpath "$1") PICTURES=$(realpath "$2") PROBE=$(realpath "$3")

source "$(dirname "$0")/xvfb_lib.sh"
xvfb_setup xvfb-endurance-artifacts

# At this seed half the openings stall, the first one not, the second and third ones yes: a cycle
# that finishes (and shows DCD wired), then two whose limit is never reached. Short travel, hold
# and pause: three cycles in a few seconds.
PORT='SIM:travel=300,stall=0.5,seed=7'
start_display
mkdir -p "$work/run"
install_program "$PROGRAM"
printf 'PORT=%s\r\nCheck Period In Seconds=0\r\nCheck Interval In Seconds=1\r\nENDURANCE_PAUSE_MS=300\r\n' "$PORT" \
  >"$work/bin/settings.ini"
ln -s "$PICTURES" "$work/run/pic"
journal_dir=$work/state/barrier-emulator

(cd "$work/run" && exec env "${PROGRAM_ENV[@]}" "$work/bin/barrier-emulator" --unattended --endurance 3) \
  >>"$work/program.log" 2>&1 &
prog=$!
pids+=("$prog")

check "unattended: the window shows without a box" wait_for "$WAIT_SECONDS" main_visible
no_box_open() { ! has_box; }
check "unattended: no box is open" no_box_open
report_written() { ls "$journal_dir"/endurance-*.html >/dev/null 2>&1; }
check "the report is written when the cycles are done" wait_for 120 report_written
shot "01-after-run"
check "a balloon names the report" wait_for "$WAIT_SECONDS" has_other_window
html=$(ls "$journal_dir"/endurance-*.html | head -n 1)
csv=${html%.html}.csv
check "the per-cycle table beside it" [ -s "$csv" ]
kill -TERM "$prog"
check "SIGTERM ends the program" wait_for "$WAIT_SECONDS" ended
cp "$html" "$csv" "$artifacts/" 2>/dev/null
cat "$journal_dir"/journal-*.csv >"$work/journal.csv"
cp "$work/journal.csv" "$artifacts/journal.csv"

# ---- the numbers against the journal ------------------------------------------------------------
rows=$(($(wc -l <"$csv") - 1))
check "three cycles in the table ($rows)" [ "$rows" = 3 ]
done_html=$(sed -n 's/.*id="done">\([0-9]*\)<.*/\1/p' "$html")
failed_html=$(sed -n 's/.*id="failed" class="fail">\([0-9]*\)<.*/\1/p' "$html")
failed_csv=$(awk -F, 'NR > 1 && $4 != "finished"' "$csv" | wc -l)
check "the page counts 3 done ($done_html)" [ "$done_html" = 3 ]
check "the page's failures are the table's ($failed_html, $failed_csv)" [ "$failed_html" = "$failed_csv" ]
check "the fault made two failures ($failed_csv)" [ "$failed_csv" = 2 ]
check "the journal opened three cycles" [ "$(grep -c ',cycle_opened,' "$work/journal.csv")" = 3 ]
# Each cycle's start_seq is the operator's press in the journal, and its open time is the time from
# that press to the next DCD on, as the journal has them.
awk -F, -v journal="$work/journal.csv" '
  BEGIN { while ((getline line < journal) > 0) { split(line, f, ","); kind[f[1]] = f[4]; src[f[1]] = f[7];
          lineof[f[1]] = f[5]; val[f[1]] = f[6]; mono[f[1]] = f[2]; if (f[1] + 0 > last) last = f[1] + 0 } }
  NR > 1 {
    s = $3
    if (kind[s] != "press" || src[s] != "operator") { print "cycle " $1 ": seq " s " is no operator press"; bad++ }
    if ($8 != "") {
      for (q = s + 1; q <= last; q++) if (kind[q] == "input" && lineof[q] == "DCD" && val[q] == "1") break
      ms = int((mono[q] - mono[s]) + 1e-6)
      if (ms != $8) { print "cycle " $1 ": open " $8 " ms, the journal says " ms; bad++ }
    }
    if ($4 != "finished" && $6 == "") { print "cycle " $1 ": a failure without its seq"; bad++ }
  }
  END { exit bad > 0 }' "$csv" >"$work/compare.txt"
compared=$?
cat "$work/compare.txt"
check "every cycle's press and open time are the journal's" [ "$compared" = 0 ]
check "the failure table lists the failed cycles" \
  [ "$(grep -c '<td class="l">open limit not reached' "$html")" = "$failed_csv" ]
check "the page has no script and nothing from the network" \
  sh -c "! grep -qiE '<script|src=\"http|href=\"http|@import' \"$html\""
check "the page draws its pictures as SVG" [ "$(grep -c '<svg' "$html")" = 4 ]

# ---- the page in a browser ----------------------------------------------------------------------
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "chromium not installed: the page's screenshot skipped"
  echo "$failures failure(s)"
  [ "$failures" = 0 ] || exit 1
  exit 77
fi
# No network, no profile of the machine's, no sandbox (the tests run as root in CI's container).
HOME="$work/home" timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$work/chromium" \
  --window-size=1000,1500 --screenshot="$artifacts/report.png" "file://$html" >"$work/chromium.log" 2>&1
check "the browser draws the page" [ -s "$artifacts/report.png" ]
# The page's white and the histograms' blue bars are on the picture.
if [ -s "$artifacts/report.png" ]; then
  colours=$(convert "$artifacts/report.png" -format %c histogram:info:- 2>/dev/null)
  check "the picture holds the bars' blue" sh -c "echo \"\$0\" | grep -qi '#1F77B4'" "$colours"
fi
echo "$failures failure(s)"
[ "$failures" = 0 ]
