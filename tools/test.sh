#!/usr/bin/env bash
# Installs what is missing (the program's packages and the test tools), builds, and runs every
# test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" "$root/tools/apt-packages.txt" "$root/tools/apt-packages-test.txt"
"$root/tools/build.sh"
cd "$root/build"
ctest --output-on-failure --timeout 900 "$@"
