#!/usr/bin/env bash
# Installs what is missing (the program's packages and the test tools), builds, and runs the
# tests, stage by stage (see tools/build.sh for the build of each):
#   normal  every test
#   asan    every test but the emulated guest's (label kernel), the Debian package's (label
#           package) and the Weston one's (label wayland, not yet cleared under LeakSanitizer),
#           under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan    the tests that run threads (label threads) under ThreadSanitizer
#   fuzz    each libFuzzer program for a bounded time, and the replay of its inputs
#   windows the core and its tests cross-built for 64-bit Windows (MinGW-w64), the tests run
#           under Wine (tools/windows/wine.sh), with the Windows package's test
#   windows-program  (not among the default stages: it first builds Qt for Windows, 40 minutes
#           of CPU time, once per machine) the program itself for Windows, its portable
#           folder, zip and installer, and their tests under Wine on a private Xvfb server
# Usage:
#   tools/test.sh                          the default stages: all but windows-program
#   tools/test.sh asan tsan                only these stages
#   tools/test.sh normal -- -R Lifecycle   extra ctest arguments after --
# Every stage runs even when an earlier one fails; the exit status is 1 if any failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

stages=() extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    normal | asan | tsan | fuzz | windows | windows-program) stages+=("$1") ;;
    --) shift; extra=("$@"); break ;;
    *) usage ;;
  esac
  shift
done
[ ${#stages[@]} -gt 0 ] || stages=(normal asan tsan fuzz windows)

"$root/tools/install-deps.sh" "$root/tools/apt-packages.txt" "$root/tools/apt-packages-test.txt" || exit 1
case " ${stages[*]} " in
  *" windows "* | *" windows-program "*)
    "$root/tools/install-deps.sh" "$root/tools/windows/apt-packages-windows.txt" || exit 1 ;;
esac

failed=() timings=()
for stage in "${stages[@]}"; do
  case "$stage" in
    normal) dir=build select=() ;;
    asan) dir=build-asan select=(-LE '^(kernel|package|wayland)$') ;;
    tsan) dir=build-tsan select=(-L '^threads$') ;;
    fuzz) dir=build-fuzz select=(-L '^fuzz' -j"$(nproc)") ;;  # the fuzzers side by side
    windows) dir=build-windows select=(-LE '^bench$') ;;  # the timer bench takes 45 s under Wine
    windows-program) dir=build-windows-program select=(-L '^windows_program$') ;;
  esac
  echo "==== stage $stage ===="
  start=$SECONDS
  if "$root/tools/build.sh" "$stage" &&
     (cd "$root/$dir" && ctest --output-on-failure --timeout 900 "${select[@]}" "${extra[@]}"); then
    result=passed
  else
    result=FAILED
    failed+=("$stage")
  fi
  timings+=("$stage: $result in $((SECONDS - start)) s")
done

echo "==== summary ===="
printf '%s\n' "${timings[@]}"
[ ${#failed[@]} -eq 0 ]
