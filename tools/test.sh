#!/usr/bin/env bash
# Installs what is missing (the program's packages and the test tools), builds, and runs the
# tests, stage by stage (see tools/build.sh for the build of each):
#   normal  every test
#   asan    every test but the emulated guest's (label kernel), the Debian package's (label
#           package), the Weston one's (label wayland, not yet cleared under LeakSanitizer) and
#           the two screen tests that follow whole cycles for minutes (label screen_flow: the
#           cycle's code runs under the sanitizers in the unit and offscreen tests), under
#           AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan    the tests that run threads (label threads) under ThreadSanitizer
#   fuzz    each libFuzzer program for a bounded time, and the replay of its inputs
#   windows the core and its tests cross-built for 64-bit Windows (MinGW-w64), the tests run
#           under Wine (tools/windows/wine.sh), with the Windows package's test
#   windows-program  the program itself for Windows, its portable folder, zip and installer,
#           and their tests under Wine on a private Xvfb server, two at a time (each waits on
#           Wine most of its time). It needs Qt for Windows, built
#           once per machine (tools/windows/build-qt.sh, half an hour on two cores): when other
#           stages run first, that build runs beside them at the lowest priority, on the CPU
#           their tests leave idle (they run one at a time), its log in
#           build-windows-program/qt-build.log
# Usage:
#   tools/test.sh                          every stage
#   tools/test.sh asan tsan                only these stages
#   tools/test.sh normal -- -R Lifecycle   extra ctest arguments after --
# Every stage runs even when an earlier one fails; the exit status is 1 if any failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

stages=() extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    normal | asan | tsan | fuzz | windows | windows-program) stages+=("$1") ;;
    --) shift; extra=("$@"); break ;;
    *) usage ;;
  esac
  shift
done
[ ${#stages[@]} -gt 0 ] || stages=(normal asan tsan fuzz windows windows-program)

"$root/tools/install-deps.sh" "$root/tools/apt-packages.txt" "$root/tools/apt-packages-test.txt" || exit 1
case " ${stages[*]} " in
  *" windows "* | *" windows-program "*)
    "$root/tools/install-deps.sh" "$root/tools/windows/apt-packages-windows.txt" || exit 1 ;;
esac

# Qt for Windows beside the stages before windows-program. What needs apt is done here, before any
# test can use apt; the build gets a process group of its own, ended if this script is stopped.
qt_build="" qt_log="$root/build-windows-program/qt-build.log"
case " ${stages[*]} " in
  *" windows-program "*)
    if [ "${stages[0]}" != windows-program ]; then
      "$root/tools/windows/build-qt.sh" --fetch || exit 1
      mkdir -p "$(dirname "$qt_log")"
      setsid nice -n 19 "$root/tools/windows/build-qt.sh" >/dev/null 2>"$qt_log" &
      qt_build=$!
      trap '[ -z "$qt_build" ] || kill -- -"$qt_build" 2>/dev/null' EXIT
      echo "Qt for Windows: building beside the other stages (log: ${qt_log#"$root"/})"
    fi ;;
esac

failed=() timings=()
for stage in "${stages[@]}"; do
  case "$stage" in
    normal) dir=build select=() ;;
    asan) dir=build-asan select=(-LE '^(kernel|package|wayland|screen_flow)$') ;;
    tsan) dir=build-tsan select=(-L '^threads$') ;;
    fuzz) dir=build-fuzz select=(-L '^fuzz' -j"$(nproc)") ;;  # the fuzzers side by side
    windows) dir=build-windows select=(-LE '^bench$') ;;  # the timer bench takes 45 s under Wine
    windows-program) dir=build-windows-program select=(-L '^windows_program$' -j2) ;;
  esac
  echo "==== stage $stage ===="
  start=$SECONDS
  ready=true waited=""
  if [ "$stage" = windows-program ] && [ -n "$qt_build" ]; then
    echo "waiting for Qt for Windows: $(tail -n 1 "$qt_log")"
    wait "$qt_build" || { ready=false; tail -n 40 "$qt_log"; echo "Qt for Windows: its build failed"; }
    qt_build="" waited=" ($((SECONDS - start)) s of it waiting for Qt for Windows)"
  fi
  if $ready && "$root/tools/build.sh" "$stage" &&
     (cd "$root/$dir" && ctest --output-on-failure --timeout 900 "${select[@]}" "${extra[@]}"); then
    result=passed
  else
    result=FAILED
    failed+=("$stage")
  fi
  timings+=("$stage: $result in $((SECONDS - start)) s$waited")
done

echo "==== summary ===="
printf '%s\n' "${timings[@]}"
[ ${#failed[@]} -eq 0 ]
