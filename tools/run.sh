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
emulator="$root/build/barrier-emulator"
# The program writes the file itself, so its default lines live in one place.
if [ $# -ge 1 ]; then
  # This port from now on: only the PORT line changes (a missing file gets the defaults first).
  "$emulator" --write-settings "$settings" --port "$1"
elif [ ! -e "$settings" ]; then
  # A first start never opens a real port by surprise: the default port is the simulation.
  "$emulator" --write-settings "$settings" --port SIM
fi
cd "$root"
exec "$emulator"
