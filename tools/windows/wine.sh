#!/usr/bin/env bash
# Runs one Windows program under Wine, safely, and returns its exit status:
#   tools/windows/wine.sh PROGRAM.exe [ARGUMENT...]
# The build's CMAKE_CROSSCOMPILING_EMULATOR: ctest runs every Windows test program through it.
#
# Safety: Wine links every /dev/ttyS* it finds to a COM number, and /dev/ttyS0 (COM1) is the
# machine's console here. So Wine only ever runs inside a mount namespace of its own in which each
# /dev/ttyS* is an empty regular file, bind-mounted before Wine starts (as root: unshare -m;
# otherwise a user namespace, unshare -rm). If that cannot be made, nothing runs.
#
# Environment:
#   BARRIER_WINE_PREFIX  the Wine prefix to use. By default the prefix of the build tree that holds
#                        PROGRAM (<build>/wine-prefix, made once with wineboot and reused), else a
#                        temporary one removed at the end. Never ~/.wine.
#   BARRIER_WINE_COM     serial ports to link, e.g. "COM5=/dev/pts/3 CNCA0=/dev/pts/4": each becomes
#                        $WINEPREFIX/dosdevices/<name in lower case> -> that path, for this run,
#                        and opens as \\.\NAME (Wine looks a device name up there, in lower
#                        case, whatever its form: the names virtual null-modem drivers give too).
#   BARRIER_WINE_DISPLAY the X display the program's windows go to (a test's own Xvfb, ":5").
#                        Without it the program has no display: no window reaches a desktop.
#   BARRIER_WINE_DEBUG   Wine's debug channels for this run (WINEDEBUG), e.g. "+font,+debugstr" to
#                        see which fonts the program asks for and its own debug output; none by
#                        default.
#   BARRIER_WINE_ALONGSIDE=1  runs PROGRAM beside the one running in the prefix (a test's tool
#                        acting on the program: wineboot --end-session): neither waits for its
#                        turn nor ends the prefix's server, which stays the running program's.
# Runs in one prefix take turns (a lock beside the prefix), and the prefix's wineserver is ended
# when the program ends, so that nothing of Wine outlives a test.
set -uo pipefail
wine_dir=/usr/lib/wine
wine=$wine_dir/wine64
wineserver=$wine_dir/wineserver
die() { echo "wine.sh: $*" >&2; exit 125; }
[ $# -ge 1 ] || die "usage: wine.sh PROGRAM.exe [ARGUMENT...]"
[ -x "$wine" ] || die "$wine missing (apt-get install wine64)"

# Outside: start again inside a mount namespace of our own.
if [ -z "${BARRIER_WINE_NAMESPACE:-}" ]; then
  export BARRIER_WINE_NAMESPACE=1
  if [ "$(id -u)" = 0 ]; then
    exec unshare -m --propagation private "$0" "$@"
  fi
  unshare -rm true 2>/dev/null ||
    die "cannot make a mount namespace (needs root, or unprivileged user namespaces): Wine would reach /dev/ttyS0"
  exec unshare -rm --propagation private "$0" "$@"
fi

# Inside: every serial device node becomes an empty regular file before Wine can see it.
empty=$(mktemp)
trap 'rm -f "$empty"' EXIT
for node in /dev/ttyS*; do
  [ -e "$node" ] || continue
  mount --bind "$empty" "$node" || die "cannot mask $node: not starting Wine"
  [ -s "$node" ] || [ -c "$node" ] && die "$node is still a device: not starting Wine"
done

program=$1
shift
export WINEDEBUG=${BARRIER_WINE_DEBUG:--all}
# No Mono or Gecko prompts, no menu entries on this machine's desktop, and a window only on the
# display named for it.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
[ -z "${BARRIER_WINE_DISPLAY:-}" ] || export DISPLAY=$BARRIER_WINE_DISPLAY

build_tree() {  # the folder above PROGRAM that holds CMakeCache.txt, if any
  local dir
  dir=$(cd "$(dirname "$program")" 2>/dev/null && pwd) || return 1
  while [ "$dir" != / ]; do
    [ -f "$dir/CMakeCache.txt" ] && { echo "$dir"; return 0; }
    dir=$(dirname "$dir")
  done
  return 1
}
temporary=
if [ -n "${BARRIER_WINE_PREFIX:-}" ]; then
  prefix=$BARRIER_WINE_PREFIX
elif tree=$(build_tree); then
  prefix=$tree/wine-prefix
else
  temporary=$(mktemp -d)
  prefix=$temporary/prefix
fi
case "$prefix" in "$HOME/.wine" | "$HOME/.wine/") die "refusing ~/.wine as the prefix" ;; esac
export WINEPREFIX=$prefix
mkdir -p "$(dirname "$prefix")"

if [ -n "${BARRIER_WINE_ALONGSIDE:-}" ]; then
  [ -f "$prefix/.made" ] || die "BARRIER_WINE_ALONGSIDE: no prefix at $prefix"
  "$wine" "$program" "$@"
  exit
fi

# One run at a time in a prefix: each ends the prefix's wineserver when it is done.
exec 9>"$prefix.lock"
flock 9
linked=()
cleanup() {
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  [ ${#linked[@]} -eq 0 ] || rm -f "${linked[@]}"
  rm -f "$empty"
  [ -z "$temporary" ] || rm -rf "$temporary"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ ! -f "$prefix/.made" ]; then
  rm -rf "$prefix"
  "$wine" wineboot -i >/dev/null 2>&1 || die "wineboot -i failed in $prefix"
  "$wineserver" -w
  # Tahoma as Windows has it in its fonts folder (Wine's own, from fonts-wine): programs that ask
  # the system's font collection for it find it there, as on Windows.
  for font in tahoma.ttf tahomabd.ttf; do
    [ -f "/usr/share/wine/fonts/$font" ] && cp "/usr/share/wine/fonts/$font" "$prefix/drive_c/windows/Fonts/"
  done
  touch "$prefix/.made"
fi

# The test's serial ports, linked for this run and removed after it (and pseudo-terminal links a
# killed run left behind, before it). Pick COM numbers above those of /dev/ttyS*, which Wine takes.
for link in "$prefix"/dosdevices/*; do
  case "$(readlink "$link" 2>/dev/null)" in /dev/pts/*) rm -f "$link" ;; esac
done
for mapping in ${BARRIER_WINE_COM:-}; do
  name=${mapping%%=*}
  target=${mapping#*=}
  # A device name only: letters first, then letters, digits, "_" or "-" (no drive "c:", no path).
  [[ "$name" =~ ^[A-Za-z][A-Za-z0-9_-]*$ ]] && [ -n "$target" ] ||
    die "BARRIER_WINE_COM: '$mapping' is not NAME=PATH"
  link=$prefix/dosdevices/$(echo "$name" | tr 'A-Z' 'a-z')
  ln -sfn "$target" "$link"
  linked+=("$link")
done

"$wine" "$program" "$@"
