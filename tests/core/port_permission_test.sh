#!/bin/bash
# A port that exists but that this user may not open is marked with the reason and the remedy,
# checked for real: an unprivileged user, a pseudo-terminal made root's alone (mode 0600) and a
# device node of the group dialout (mode 0660). Needs root to set that up; skipped (77) otherwise.
#   port_permission_test.sh PORT_ACCESS_PROBE
set -u
if [ "$(id -u)" != 0 ]; then echo "skip: needs root to make devices another user may not open"; exit 77; fi
PROBE=$(realpath "$1")
TEST_USER=nobody
failures=0
check() { local what=$1; shift; if "$@"; then echo "ok:   $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi; }

work=$(mktemp -d)
holder=
cleanup() { [ -n "$holder" ] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
chmod 755 "$work"
cp "$PROBE" "$work/probe"

# A pseudo-terminal, held open by a helper until the end; its slave made root's alone.
/usr/bin/python3 -c '
import os, sys, time
master, slave = os.openpty()
path = os.ttyname(slave)
os.chown(path, 0, 0)
os.chmod(path, 0o600)
open(sys.argv[1], "w").write(path)
time.sleep(120)' "$work/pty" &
holder=$!
for _ in $(seq 50); do [ -s "$work/pty" ] && break; sleep 0.1; done
pty=$(cat "$work/pty")
# A device node of the group dialout, like /dev/ttyUSB0 (the same device numbers as /dev/null:
# nothing here opens it).
mknod -m 0660 "$work/ttyUSB9" c 1 3 && chgrp dialout "$work/ttyUSB9"

as_user() { setpriv --reuid="$TEST_USER" --regid="$(id -g "$TEST_USER")" --clear-groups "$@"; }
report=$(as_user "$work/probe" SIM "$pty" "$work/ttyUSB9" /dev/null "$work/ttyGONE")
echo "$report" | sed 's/^/  /'
line() { grep -F "$1"$'\t' <<<"$report" | cut -f 2; }
check "pty of root alone ($pty): marked" grep -q "^Нет прав: открывать этот порт может только root (права 0600)" <<<"$(line "$pty")"
check "pty of root alone: remedy named" grep -qF 'sudo usermod -aG dialout $USER' <<<"$(line "$pty")"
check "dialout device: the group to join" \
  grep -qF 'открывать этот порт могут только члены группы dialout. Что сделать: sudo usermod -aG dialout $USER, затем выйдите из сеанса и войдите снова.' \
  <<<"$(line "$work/ttyUSB9")"
check "SIM not marked" [ "$(line SIM)" = - ]
check "a device everyone may open not marked" [ "$(line /dev/null)" = - ]
check "a missing port is no permission problem" [ "$(line "$work/ttyGONE")" = - ]
# In the group, the same device is no longer marked; root is never marked.
in_group=$(setpriv --reuid="$TEST_USER" --regid="$(id -g "$TEST_USER")" --groups=dialout "$work/probe" "$work/ttyUSB9")
check "a member of dialout may open the dialout device" [ "$(cut -f 2 <<<"$in_group")" = - ]
check "root may open the pty" [ "$("$work/probe" "$pty" | cut -f 2)" = - ]
echo "$failures failure(s)"
[ "$failures" = 0 ]
