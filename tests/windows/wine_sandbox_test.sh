#!/usr/bin/env bash
# tools/windows/wine.sh keeps Wine away from the machine's serial ports:
#   tests/windows/wine_sandbox_test.sh WINE_SH COM_PROBE.EXE
# A COM port given in BARRIER_WINE_COM reaches its pseudo-terminal (python3 holds the master side
# and reads what the program wrote), a COM name nothing was linked to opens nothing, and the link
# is gone after the run. COM1 itself is never opened here, not even to see that it is masked: were
# the mask broken, that would be the console (wine.sh refuses to start Wine when a /dev/ttyS* is
# still a device after its mask). Numbers far above those Wine gives to /dev/ttyS* are used.
set -uo pipefail
wine_sh=$1 probe=$2
failed=0
check() {  # DESCRIPTION EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok   $1"; else printf 'FAIL %s\n     got      "%s"\n     expected "%s"\n' "$1" "$3" "$2"; failed=1; fi
}

result=$(python3 - "$wine_sh" "$probe" <<'PY'
import os, pty, subprocess, sys, tty
master, slave = pty.openpty()
tty.setraw(slave)
env = dict(os.environ, BARRIER_WINE_COM="COM40=" + os.ttyname(slave))
run = subprocess.run([sys.argv[1], sys.argv[2], "COM40", "through COM40"], env=env, capture_output=True, text=True,
                     timeout=300)
os.set_blocking(master, False)
try:
    got = os.read(master, 100).decode()
except BlockingIOError:
    got = ""
print(run.stdout.strip() + "|" + got)
PY
)
check "COM40 reaches its pseudo-terminal" "comm device|through COM40" "$result"
check "an unknown COM name opens nothing" "no such port" "$("$wine_sh" "$probe" COM41 | tr -d '\r')"
prefix=$(dirname "$probe")
while [ ! -f "$prefix/CMakeCache.txt" ] && [ "$prefix" != / ]; do prefix=$(dirname "$prefix"); done
[ -n "${BARRIER_WINE_PREFIX:-}" ] && prefix=$BARRIER_WINE_PREFIX || prefix=$prefix/wine-prefix
check "the run's COM link is removed after it" absent "$([ -L "$prefix/dosdevices/com40" ] && echo present || echo absent)"
exit $failed
