#!/bin/bash
# The script tests' launcher (timed_test.sh): a script's own status goes through unchanged (77 stays
# a skip), a script past its limit is stopped with its trap run and a line naming the limit, one that
# ignores SIGTERM is killed, a signal sent to the launcher reaches the script, and a bad limit is a
# usage error. Each stand-in script leaves a mark to wait on, so nothing here sleeps for a result.
#   timed_test_test.sh
set -u
LAUNCHER=$(dirname "$(realpath "$0")")/timed_test.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() { local what=$1; shift; if "$@"; then echo "ok:   $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi; }

# exits STATUS: says "ran" and ends with STATUS.
cat >"$work/exits" <<'EOF'
#!/bin/bash
echo "ran $*"; exit "$1"
EOF
# hangs MARK: marks that it runs, then waits for ever; its trap says it was stopped.
cat >"$work/hangs" <<'EOF'
#!/bin/bash
trap 'echo "FAIL: stopped (time limit or signal)"; echo trapped >>"$1.trap"; exit 1' TERM INT HUP
echo running >"$1"
while :; do sleep 0.1; done
EOF
# ignores MARK: ignores SIGTERM, so only SIGKILL ends it.
cat >"$work/ignores" <<'EOF'
#!/bin/bash
trap '' TERM
echo running >"$1"
while :; do sleep 0.1; done
EOF
chmod +x "$work/exits" "$work/hangs" "$work/ignores"

# The script's own status, under a limit it does not reach.
for status in 0 1 3 77; do
  out=$("$LAUNCHER" 600 "$work/exits" "$status" 2>&1); got=$?
  check "status $status kept" [ "$got" -eq "$status" ]
  check "status $status: the script ran with its arguments, no stop line" [ "$out" = "ran $status" ]
done

# At the limit: SIGTERM, the script's trap, the launcher's line, timeout's 124.
out=$("$LAUNCHER" 1 "$work/hangs" "$work/hang-mark" 2>&1); got=$?
check "a script past its limit ends with 124" [ "$got" -eq 124 ]
check "its trap ran" grep -qx trapped "$work/hang-mark.trap"
check "the launcher names the limit" grep -qx "FAIL: stopped after 1 s, the time limit of hangs" <<<"$out"

# A script that ignores SIGTERM is killed 10 s after the limit (137).
out=$("$LAUNCHER" 1 "$work/ignores" "$work/ignore-mark" 2>&1); got=$?
check "a script that ignores SIGTERM is killed (137)" [ "$got" -eq 137 ]
check "the launcher names the limit after SIGKILL too" grep -qx "FAIL: stopped after 1 s, the time limit of ignores" <<<"$out"

# SIGTERM and SIGINT sent to the launcher (as ctest's own timeout or Ctrl+C do) reach the script,
# long before its limit; no line about the limit.
for signal in TERM INT; do
  rm -f "$work/signal-mark" "$work/signal-mark.trap"
  # With job control on, so that the launcher started in the background does not ignore SIGINT.
  set -m
  "$LAUNCHER" 600 "$work/hangs" "$work/signal-mark" >"$work/signal-out" 2>&1 &
  set +m
  launcher=$!
  until [ -e "$work/signal-mark" ]; do sleep 0.1; done  # the test's own limit bounds this
  kill -"$signal" "$launcher"
  wait "$launcher"; got=$?
  check "SIG$signal to the launcher reaches the script's trap" grep -qx trapped "$work/signal-mark.trap"
  check "SIG$signal: the script's status (1)" [ "$got" -eq 1 ]
  check "SIG$signal: no line about the limit" bash -c "! grep -q 'time limit of' '$work/signal-out'"
done

# A limit that is not whole seconds, or no script: usage, status 2, nothing run.
for args in "x $work/exits 0" "0 $work/exits 0" "600"; do
  # shellcheck disable=SC2086  # the case's words, split on purpose
  out=$("$LAUNCHER" $args 2>&1); got=$?
  check "'$args' is a usage error" [ "$got" -eq 2 ]
  check "'$args' runs nothing" bash -c "! grep -q ran <<<'$out'"
done

[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
[ "$failures" -eq 0 ]
