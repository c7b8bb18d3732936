#!/usr/bin/env bash
# Installs what the program needs (not the test tools), builds it, and starts it from the
# repository root (pic/ of the current directory holds its pictures) with build/settings.ini.
#   tools/run.sh            the simulated barrier, or the port the settings file names
#   tools/run.sh ttyUSB0    this port from now on (written to the settings file's PORT line)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" barrier-emulator

settings="$root/build/settings.ini"
if [ ! -e "$settings" ]; then
  # A first start never opens a real port by surprise: the default port is the simulation.
  printf '%s\r\n' "PORT=SIM" "RTS=1" "DTR=0" "TX_EN=0" "TX_CHAR=FE" "TX_INTERVAL=1000" \
    "Check Period In Seconds=5" "Check Interval In Seconds=1" \
    "Author=$(printf '\xC2\xE8\xF0\xE5\xEB\xE0\xED')" "H-page=https://example.org/barrier-emulator" >"$settings"
fi
if [ $# -ge 1 ]; then
  # Replace the first PORT line (any letter case), or append one; every other line stays as it is.
  tmp="$settings.new"
  PORT_VALUE="$1" awk 'BEGIN { v = ENVIRON["PORT_VALUE"] }
    !done && toupper(substr($0, 1, 5)) == "PORT=" { print "PORT=" v "\r"; done = 1; next }
    { print }
    END { if (!done) print "PORT=" v "\r" }' "$settings" >"$tmp"
  mv "$tmp" "$settings"
fi
cd "$root"
exec "$root/build/barrier-emulator"
