#!/bin/bash
# The settings path is a regular file of the user's, or it is refused: the real program's
# --write-settings on a device node, a link to one, a FIFO and a socket (refused with its reason on
# stderr, at once, the node left as it was), root saving through a link to another user's file
# (owner and group kept), and another user saving over root's file (refused, the file unchanged).
# Runs as root in a private mount namespace, on a tmpfs of its own: whatever goes wrong, no device
# node of the machine is touched. Skipped (77) without root.
#   settings_path_test.sh PROGRAM
set -u
if [ "$(id -u)" != 0 ]; then echo "skip: needs root for device nodes and other users' files"; exit 77; fi
if [ -z "${SETTINGS_PATH_TEST_IN_NAMESPACE:-}" ]; then
  SETTINGS_PATH_TEST_IN_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi
PROGRAM=$(realpath "$1")
TEST_USER=nobody
failures=0
check() { local what=$1; shift; if "$@"; then echo "ok:   $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi; }

work=$(mktemp -d)
trap 'umount "$work" 2>/dev/null; rm -rf "$work"' EXIT
mount -t tmpfs -o mode=0755 none "$work" || { echo "FAIL: no tmpfs"; exit 1; }
cp "$PROGRAM" "$work/barrier-emulator"  # where the other user may run it too
PROGRAM=$work/barrier-emulator
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/state"
mkdir -p "$HOME"

# write_settings FILE: the program's --write-settings with a safe port, at most 20 s; its exit
# status in `status`, its error output in `said`.
write_settings() {
  said=$(timeout -k 2 20 "$PROGRAM" --write-settings "$1" --port SIM 2>&1 >/dev/null)
  status=$?
}
refused() {  # refused WHAT: ended by itself (not by the time limit), with 1 and the reason
  [ "$status" = 1 ] && grep -q "не открыт: $1" <<<"$said"
}

# ---- nothing but a regular file -------------------------------------------------------------------
mknod -m 0666 "$work/null" c 1 3
ln -s "$work/null" "$work/link-to-device.ini"
mkfifo "$work/fifo.ini"
/usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/socket.ini"
for case in "device:null:это устройство:-c" "link to a device:link-to-device.ini:это устройство:-c" \
            "FIFO:fifo.ini:это именованный канал:-p" "socket:socket.ini:это сокет:-S"; do
  IFS=: read -r what name reason still <<<"$case"
  write_settings "$work/$name"
  echo "  $what: status $status: $said"
  check "$what: refused at once, with its reason on stderr" refused "$reason"
  check "$what: left as it was" test "$still" "$work/$name"
done
check "the device is still the device" test -c "$work/null" -a ! -e "$work/null.tmp"

# ---- root keeps another user's file theirs ------------------------------------------------------------
mkdir -m 0755 "$work/theirs"
printf 'PORT=COM3\r\nTX_CHAR=A5\r\n' >"$work/theirs/settings.ini"
chown -R "$TEST_USER:$(id -gn "$TEST_USER")" "$work/theirs"
chmod 0640 "$work/theirs/settings.ini"
ln -s "$work/theirs/settings.ini" "$work/root-link.ini"
write_settings "$work/root-link.ini"
check "root through a link to another user's file: written ($said)" [ "$status" = 0 ]
check "root: the file has the new port" grep -q '^PORT=SIM' "$work/theirs/settings.ini"
check "root: owner and group kept ($(stat -c %U:%G "$work/theirs/settings.ini"))" \
  [ "$(stat -c %u:%g:%a "$work/theirs/settings.ini")" = "$(id -u "$TEST_USER"):$(id -g "$TEST_USER"):640" ]

# ---- another user does not take root's file -------------------------------------------------------------
mkdir -m 0777 "$work/shared"
printf 'PORT=COM3\r\n' >"$work/shared/settings.ini"
chmod 0666 "$work/shared/settings.ini"
said=$(cd "$work" && setpriv --reuid="$TEST_USER" --regid="$(id -g "$TEST_USER")" --clear-groups \
         env HOME="$work/shared" timeout -k 2 20 "$PROGRAM" --write-settings "$work/shared/settings.ini" --port SIM 2>&1 >/dev/null)
status=$?
echo "  another user: status $status: $said"
check "another user over root's file: refused with the reason" \
  bash -c '[ "$1" = 1 ] && grep -q "принадлежит другому пользователю" <<<"$2"' _ "$status" "$said"
check "another user: root's file unchanged and still root's" \
  bash -c '[ "$(stat -c %u "$1")" = 0 ] && grep -q "^PORT=COM3" "$1"' _ "$work/shared/settings.ini"

echo "$failures failure(s)"
[ "$failures" = 0 ]
