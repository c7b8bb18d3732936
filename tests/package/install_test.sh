#!/bin/bash
# The Debian package installed, used and removed, inside a throw-away root (package_test.sh runs
# this under throwaway_root.sh; never run it on the machine itself). There, as on a user's machine:
#   - an earlier copy of the package is installed (1.0.0, the version every package carried before
#     versions came from the repository), and the new package installs over it as an upgrade;
#   - the installed program runs as an ordinary user under Xvfb (installed_program_test.sh);
#   - the window tests, run with the package installed, still find no pictures where they have
#     taken them away: the installed pictures under /usr/share do not change their result;
#   - the package is removed again.
#   install_test.sh DEB VERSION PROGRAM PICTURE_FOLDER PIXEL_PROBE ARTIFACT_FOLDER
set -u
if [ $# -ne 6 ]; then echo "usage: $0 DEB VERSION PROGRAM PICTURE_FOLDER PIXEL_PROBE ARTIFACT_FOLDER" >&2; exit 2; fi
DEB=$1 VERSION=$2 PROGRAM=$3 PICTURES=$4 PROBE=$5 ARTIFACTS=$6
HERE=$(cd "$(dirname "$0")" && pwd)
TEST_USER=nobody
EARLIER=1.0.0
export DEBIAN_FRONTEND=noninteractive

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
installed_version() { dpkg-query -W -f='${Status} ${Version}' barrier-emulator 2>/dev/null; }

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

# ---- an earlier copy, as a user had it ----------------------------------------------------------
if dpkg --compare-versions "$VERSION" gt "$EARLIER"; then
  old=$work/old
  mkdir -p "$old/DEBIAN" "$old/usr/bin"
  cat >"$old/DEBIAN/control" <<CONTROL
Package: barrier-emulator
Version: $EARLIER
Architecture: $(dpkg --print-architecture)
Maintainer: Barrier emulator developers <barrier-emulator@example.org>
Description: the earlier package, as a user had it installed
CONTROL
  printf '#!/bin/sh\necho "barrier-emulator %s"\n' "$EARLIER" >"$old/usr/bin/barrier-emulator"
  chmod 755 "$old/usr/bin/barrier-emulator"
  dpkg-deb --root-owner-group -b "$old" "$work/old.deb" >/dev/null &&
    dpkg -i "$work/old.deb" >"$work/old.log" 2>&1 || { cat "$work/old.log"; echo "FAIL: the earlier copy"; exit 1; }
  check "the earlier copy is installed ($(installed_version))" [ "$(installed_version)" = "install ok installed $EARLIER" ]
  if ! apt-get install -y -q "$DEB" >"$work/install.log" 2>&1; then
    cat "$work/install.log"; echo "FAIL: apt-get install"; exit 1
  fi
  check "the package $VERSION installs over $EARLIER as an upgrade" \
    grep -qF "Unpacking barrier-emulator ($VERSION) over ($EARLIER)" "$work/install.log"
else
  echo "note: $VERSION is no later than $EARLIER (built on the first tag): installed afresh"
  if ! apt-get install -y -q "$DEB" >"$work/install.log" 2>&1; then
    cat "$work/install.log"; echo "FAIL: apt-get install"; exit 1
  fi
fi
check "installed: barrier-emulator $VERSION" [ "$(installed_version)" = "install ok installed $VERSION" ]
check "installed: /usr/bin/barrier-emulator" [ -x /usr/bin/barrier-emulator ]
check "--version prints the package's version" [ "$(/usr/bin/barrier-emulator --version)" = "barrier-emulator $VERSION" ]
/usr/bin/barrier-emulator --no-such-option >/dev/null 2>"$work/unknown.err"
check "an unknown option ends with code 2" [ $? = 2 ]
check "an unknown option says so" grep -q "Unknown option 'no-such-option'" "$work/unknown.err"

# ---- the installed program as an ordinary user --------------------------------------------------
home="$work/home"
mkdir -p "$home/.config/barrier-emulator"
printf '%s\r\n' PORT=SIM RTS=0 DTR=1 TX_EN=0 TX_CHAR=FE TX_INTERVAL=1000 \
  "Check Period In Seconds=5" "Check Interval In Seconds=1" >"$home/.config/barrier-emulator/settings.ini"
chown -R "$TEST_USER:" "$home"
cp "$HERE/installed_program_test.sh" "$HERE/../shell/xvfb_lib.sh" "$PROBE" "$work/"
marker="$work/marker"
touch "$marker"
sleep 1  # a file written beside /usr/bin in the same second would not be newer
: >"$work/empty"
# The program's default port COM1 is this machine's console: even if the settings were lost it
# would find a regular file there and refuse it.
unshare -m sh -c 'mount --bind "$1" /dev/ttyS0 && shift && exec "$@"' sh "$work/empty" \
  setpriv --reuid="$TEST_USER" --regid="$(id -g "$TEST_USER")" --clear-groups \
  env -i PATH=/usr/bin:/bin HOME="$home" USER="$TEST_USER" LANG=C.UTF-8 \
  bash "$work/installed_program_test.sh" "$work/$(basename "$PROBE")"
user_status=$?
mkdir -p "$ARTIFACTS/installed" && cp -r "$home/run/xvfb-artifacts/." "$ARTIFACTS/installed/" 2>/dev/null
check "the installed program passed its run as $TEST_USER" [ "$user_status" = 0 ]
check "nothing written beside /usr/bin" eval '[ -z "$(find /usr/bin -maxdepth 1 -newer "$marker")" ]'
check "no settings file beside the executable" [ ! -e /usr/bin/settings.ini ]
settings=$(tr -d '\r' <"$home/.config/barrier-emulator/settings.ini")
for line in PORT=SIM RTS=1 DTR=1; do
  check "settings written back to ~/.config/barrier-emulator: $line" grep -qx "$line" <<<"$settings"
done

# ---- the window tests with the package installed -------------------------------------------------
# They take the pictures away and expect the error box; the installed copy must not stand in.
check "the installed pictures are there" [ -f /usr/share/barrier-emulator/pic/car_on.bmp ]
mkdir -p "$ARTIFACTS/window-test"
(cd "$ARTIFACTS/window-test" && bash "$HERE/../shell/xvfb_window_test.sh" "$PROGRAM" "$PICTURES" "$PROBE") \
  >"$work/window-test.log" 2>&1
window_status=$?
grep -E '^(FAIL|ok)' "$work/window-test.log" | grep -i -E 'picture|FAIL' | sed 's/^/  window test: /'
check "the window tests pass with the package installed" [ "$window_status" = 0 ]

# ---- remove -----------------------------------------------------------------------------------
apt-get remove -y -q barrier-emulator >"$work/remove.log" 2>&1
check "apt-get remove" [ $? = 0 ]
check "removed: no /usr/bin/barrier-emulator" [ ! -e /usr/bin/barrier-emulator ]
check "removed: no /usr/share/barrier-emulator" [ ! -e /usr/share/barrier-emulator ]

echo "$failures failure(s) in the throw-away root"
[ "$failures" = 0 ]
