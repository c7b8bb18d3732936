#!/bin/bash
# Runs a test script with a hard time limit: the one place where the limit of a screen, package or
# Wine test is kept (add_timed_script_test in cmake/timed_script_test.cmake gives ctest the same
# number plus a margin). The scripts themselves have none, so started directly they run unlimited.
#   timed_test.sh SECONDS SCRIPT [ARGUMENT...]
# At the limit the script and everything in its process group get SIGTERM (the scripts' traps end
# what they started and say "FAIL: stopped"), SIGKILL 10 s later; a line here then says which limit
# ran out. The status is the script's own, or timeout's 124 (137 after SIGKILL) at the limit.
# SIGTERM, SIGINT and SIGHUP sent to this launcher go on to the script the same way.
set -u
if [ $# -lt 2 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 SECONDS SCRIPT [ARGUMENT...]" >&2
  exit 2
fi
limit=$1
shift
started=$SECONDS
# In the background (with its standard input kept) so that the signals above reach it: timeout
# puts itself in a process group of its own, which a terminal's Ctrl+C does not reach.
timeout -k 10 "$limit" "$@" <&0 &
child=$!
signalled=
for signal in TERM INT HUP; do
  trap "signalled=1; kill -$signal $child 2>/dev/null" "$signal"
done
status=0
wait "$child" || status=$?
# A signal caught above may end the wait before the script: wait again for the script's own status
# (127 once it has been collected).
while [ -n "$signalled" ]; do
  signalled=
  again=0
  wait "$child" || again=$?
  [ "$again" -eq 127 ] && break
  status=$again
done
if { [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; } && [ $((SECONDS - started)) -ge "$limit" ]; then
  echo "FAIL: stopped after $limit s, the time limit of $(basename "$1")"
fi
exit "$status"
