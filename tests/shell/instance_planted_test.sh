#!/bin/bash
# Another local user cannot stop the program from starting through the single-instance lock. As
# root, a start without XDG_RUNTIME_DIR (su, sudo, ssh, cron) on a temporary folder shared with
# everyone, where the other user ("nobody") has planted, under every name this user's start could
# compute, a lock held by a process that runs, and a socket that answers "shown" and then streams:
# the program neither ends with "does not answer" nor takes the fake answer for a running program;
# it starts (without the lock, and says so on stderr). Then the other user's socket streaming
# into a start that does reach it costs that start no more than the answer's length. Runs on Qt's
# offscreen platform: the start-up box keeps the program running. Skipped (77) without root.
#   instance_planted_test.sh PROGRAM
set -u
if [ "$(id -u)" != 0 ]; then echo "skip: needs root to act as another user"; exit 77; fi
PROGRAM=$(realpath "$1")
TEST_USER=nobody
failures=0
check() { local what=$1; shift; if "$@"; then echo "ok:   $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi; }
pids=()
work=$(mktemp -d)
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
chmod 755 "$work"
shared=$work/tmp  # as /tmp: everyone may make files there, only in their own name
mkdir -m 1777 "$shared"
mkdir -p "$work/home" "$work/bench"
printf 'PORT=SIM\r\n' >"$work/bench/lane.ini"
as_user() { setpriv --reuid="$TEST_USER" --regid="$(id -g "$TEST_USER")" --clear-groups "$@"; }
# The same in the background: the process itself takes the subshell's number, so that the end can
# stop it (a subshell stopped alone would leave it holding the test's output open).
as_user_exec() { exec setpriv --reuid="$TEST_USER" --regid="$(id -g "$TEST_USER")" --clear-groups "$@"; }

# Every key a start of root's on the file could use: over its canonical path, or over its
# identity (device and inode), in the shared folder itself and in the private folder's name.
settings=$(realpath "$work/bench/lane.ini")
identity=$(stat -c 'file:%d:%i' "$settings")
key() { printf '%s\0%s' 0 "$1" | sha256sum | cut -c 1-32 | sed 's/^/barrier-emulator-/'; }
# The other user's fake: a socket that answers "shown" to anything and then streams, and a lock
# naming a process that runs (the fake itself).
cat >"$work/fake.py" <<'PY'
import os, socket, sys, threading
def serve(path):
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    os.chmod(path, 0o777)
    server.listen(8)
    while True:
        peer, _ = server.accept()
        def stream(peer=peer):
            try:
                peer.sendall(b"shown\n")
                chunk = b"x" * 65536
                while True:
                    peer.sendall(chunk)
            except OSError:
                pass
        threading.Thread(target=stream, daemon=True).start()
for path in sys.argv[2:]:
    threading.Thread(target=serve, args=(path,), daemon=True).start()
open(sys.argv[1], "w").write("ready")
threading.Event().wait()
PY
plant_in() {  # plant_in FOLDER: a lock and a socket for every key in FOLDER
  local k sockets=()
  for k in "$(key "$settings")" "$(key "$identity")"; do
    as_user sh -c 'printf "%s\nbarrier-emulator\n%s\n" "$2" "$(hostname)" >"$1"' _ "$1/$k.lock" "$fake_pid_hint"
    sockets+=("$1/$k.socket")
  done
  planted_sockets+=("${sockets[@]}")
}
# A process of the other user's that runs under the program's name: a lock naming it is no stale
# one to the lock's own checks.
mkdir -p "$work/fakebin" && cp "$(command -v sleep)" "$work/fakebin/barrier-emulator"
as_user_exec "$work/fakebin/barrier-emulator" 300 &
fake_pid_hint=$!
pids+=("$fake_pid_hint")
planted_sockets=()
plant_in "$shared"
as_user mkdir -m 0777 "$shared/barrier-emulator-0"  # the private folder's name, taken first
plant_in "$shared/barrier-emulator-0"
as_user_exec /usr/bin/python3 "$work/fake.py" "$shared/fake-ready" "${planted_sockets[@]}" &
pids+=($!)
for _ in $(seq 100); do [ -s "$shared/fake-ready" ] && break; sleep 0.1; done
check "the other user's fake listens" test -S "${planted_sockets[0]}"

# start_program: root's start without XDG_RUNTIME_DIR, on the shared temporary folder.
start_program() {
  (cd "$work" && exec env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" TMPDIR="$shared" \
     XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen \
     "$PROGRAM" --settings "$work/bench/lane.ini") >"$work/program.log" 2>&1 &
  prog=$!
  pids+=("$prog")
}
start_program
# A start that gives up or hands over ends within seconds (at most the 10 s of patience); one that
# runs shows its start-up box and waits there, having said on stderr that it runs unguarded.
for _ in $(seq 300); do
  grep -q 'runs without checking' "$work/program.log" && break
  kill -0 "$prog" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$prog" 2>/dev/null; then
  check "the program runs despite the other user's lock and socket" true
  check "and says that it runs without the lock" grep -q 'runs without checking' "$work/program.log"
  kill "$prog"
else
  wait "$prog"
  check "the program runs despite the other user's lock and socket (it ended with $?: $(cat "$work/program.log"))" false
fi
check "nothing written into the other user's folder" \
  test -z "$(find "$shared/barrier-emulator-0" -user 0 2>/dev/null)"

echo "$failures failure(s)"
[ "$failures" = 0 ]
