#!/bin/bash
# Started without a display the program says so plainly and ends with status 1: with neither
# DISPLAY nor WAYLAND_DISPLAY set, and with a DISPLAY nothing answers on.
#   no_display_test.sh PROGRAM
set -u
PROGRAM=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() { local what=$1; shift; if "$@"; then echo "ok:   $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi; }
printf 'PORT=SIM\r\n' >"$work/settings.ini"  # never the default COM1, though no port is reached
mkdir -m 700 "$work/runtime"
run() {  # run ENV...: the program with these variables, on the test's own folders
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" "$@" \
    timeout -k 5 60 "$PROGRAM" --settings "$work/settings.ini" >"$work/out" 2>"$work/err"
}
run
status=$?
check "no display variable: status 1 (got $status)" [ "$status" = 1 ]
check "  says no display was found" grep -q '^barrier-emulator: no display found: neither DISPLAY nor WAYLAND_DISPLAY is set' "$work/err"
check "  no advice to reinstall" bash -c "! grep -qi reinstall '$work/err'"
# A display number no server has (its socket would be /tmp/.X11-unix/X64999).
run DISPLAY=:64999
status=$?
check "a display nothing answers on: status 1 (got $status)" [ "$status" = 1 ]
check "  says no display was found" grep -q '^barrier-emulator: no display found: could not connect to a display (DISPLAY :64999' "$work/err"
check "  no advice to reinstall" bash -c "! grep -qi reinstall '$work/err'"
[ $failures = 0 ] || { echo "stderr was:"; cat "$work/err"; }
exit $failures
