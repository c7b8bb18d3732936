#!/usr/bin/env bash
# Starts a real RFC 2217 server (Debian's ser2net 4.x) on 127.0.0.1 in front of one end of a
# pseudo-terminal pair. The far end of the pair is "the device" (read/write its data). With
# fakemodem.so preloaded (the default) the pty has modem lines: a 4-byte state word in a file
# holds them (TIOCM_* bits: DTR 0x002 and RTS 0x004 as set by the client; raise CTS 0x020,
# DCD 0x040, RI 0x080, DSR 0x100 there and ser2net reports them to the client). Without it
# (--no-modem-lines) ser2net moves data but never answers SET-CONTROL, as on any pty.
#
#   start-ser2net-on-pty.sh DIR [--no-modem-lines]
# Prints:  PORT=<tcp port> DEVICE=<far pty> NEAR=<near pty> STATE=<state file> PIDS="<socat> <ser2net>"
# Stop it by killing those PIDs. Listens on 127.0.0.1 only. Needs ser2net, socat, cc, python3.
set -euo pipefail
dir=$1
modem_lines=1
[ "${2:-}" = "--no-modem-lines" ] && modem_lines=0
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
cc -O2 -shared -fPIC -o "$dir/fakemodem.so" "$here/fakemodem.c" -ldl
printf '\0\0\0\0' > "$dir/modem.state"
rm -f "$dir/near" "$dir/far"
socat pty,raw,echo=0,link="$dir/near" pty,raw,echo=0,link="$dir/far" >"$dir/socat.log" 2>&1 &
socat_pid=$!
for _ in $(seq 50); do [ -e "$dir/near" ] && [ -e "$dir/far" ] && break; sleep 0.1; done
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$dir/ser2net.yaml" <<YAML
connection: &lane
    accepter: telnet(rfc2217),tcp,127.0.0.1,$port
    connector: serialdev,$(readlink -f "$dir/near"),9600n81,local
    options:
      kickolduser: true
YAML
preload=""
[ $modem_lines = 1 ] && preload="$dir/fakemodem.so"
LD_PRELOAD="$preload" FAKEMODEM_FILE="$dir/modem.state" \
  ser2net -n -d -c "$dir/ser2net.yaml" >"$dir/ser2net.log" 2>&1 &
s2n_pid=$!
for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
echo "PORT=$port DEVICE=$(readlink -f "$dir/far") NEAR=$(readlink -f "$dir/near") STATE=$dir/modem.state PIDS=\"$socat_pid $s2n_pid\""
