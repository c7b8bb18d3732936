#!/bin/bash
# The Debian package, for real: builds it, checks it with lintian, desktop-file-validate and
# appstreamcli, installs it with apt-get, runs the installed program as an unprivileged user
# under Xvfb (installed_program_test.sh), and removes it again.
#   package_test.sh BUILD_DIR PIXEL_PROBE
# Needs root (CI is a throw-away root machine); elsewhere it reports itself skipped (77).
# Installing replaces an installed barrier-emulator package of the same version.
set -u
if [ -z "${PACKAGE_TEST_TIMED:-}" ]; then
  PACKAGE_TEST_TIMED=1 exec timeout -k 10 "${PACKAGE_TEST_SECONDS:-500}" "$0" "$@"
fi
if [ $# -ne 2 ]; then echo "usage: $0 BUILD_DIR PIXEL_PROBE" >&2; exit 2; fi
if [ "$(id -u)" != 0 ]; then echo "skip: installing the package needs root"; exit 77; fi
BUILD=$(realpath "$1") PROBE=$(realpath "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
TEST_USER=nobody

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

work=$(mktemp -d)
chmod 755 "$work"
installed=
cleanup() {
  if [ -n "$installed" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q barrier-emulator >"$work/remove.log" 2>&1 ||
      cat "$work/remove.log"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: stopped (time limit or signal)"; exit 1' TERM INT HUP

# ---- build ----------------------------------------------------------------------------------
rm -f "$BUILD"/barrier-emulator_*.deb
if ! cmake --build "$BUILD" --target package >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; echo "FAIL: the package was not built"; exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
deb="$BUILD/barrier-emulator_${version}_amd64.deb"
check "package file barrier-emulator_${version}_amd64.deb written" [ -f "$deb" ]
[ -f "$deb" ] || exit 1

contents=$(dpkg-deb -c "$deb" | sed -E 's|^.* \./|/|')  # names may hold blanks
for path in /usr/bin/barrier-emulator "/usr/share/barrier-emulator/pic/Nice Signo 6_open.bmp" \
  /usr/share/barrier-emulator/pic/car_on.bmp /usr/share/applications/org.example.BarrierEmulator.desktop \
  /usr/share/metainfo/org.example.BarrierEmulator.metainfo.xml /usr/share/man/man1/barrier-emulator.1.gz \
  /usr/share/icons/hicolor/48x48/apps/org.example.BarrierEmulator.png \
  /usr/share/icons/hicolor/256x256/apps/org.example.BarrierEmulator.png \
  /usr/share/icons/hicolor/scalable/apps/org.example.BarrierEmulator.svg \
  /usr/share/doc/barrier-emulator/copyright /usr/share/doc/barrier-emulator/README.Debian; do
  check "package holds $path" grep -qxF "$path" <<<"$contents"
done
depends=$(dpkg-deb -f "$deb" Depends)
check "Depends from the shared libraries: Qt and the C++ library ($depends)" \
  eval 'grep -q "libqt6widgets6" <<<"$depends" && grep -q "libstdc++6" <<<"$depends"'
check "Depends on the Tahoma-metric font package" grep -q "fonts-wine" <<<"$depends"

# ---- lintian, the desktop entry and the metainfo -----------------------------------------------
# Errors and warnings fail the run. Accepted, at the "info" level lintian prints with -I:
#   hardening-no-bindnow, hardening-no-fortify-functions: the program is built with CMake's
#     default flags; the Debian toolchain's hardening flags come with dpkg-buildflags, which a
#     CPack build does not use;
#   binary-has-unneeded-section .comment: CPack strips with plain `strip`, which keeps it.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
grep -v "running with root privileges" "$work/lintian.log" | sed 's/^/  lintian: /'
check "lintian finds no error and no warning" [ "$lintian_status" = 0 ]
extract="$work/extract"
dpkg-deb -x "$deb" "$extract"
check "desktop-file-validate accepts the desktop entry" \
  desktop-file-validate "$extract/usr/share/applications/org.example.BarrierEmulator.desktop"
check "appstreamcli validate accepts the metainfo" \
  appstreamcli validate --no-net --pedantic "$extract/usr/share/metainfo/org.example.BarrierEmulator.metainfo.xml"
check "manual page renders without warnings" \
  eval '[ -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$extract/usr/share/man/man1/barrier-emulator.1.gz" 2>&1 >/dev/null)" ]'

# ---- install ----------------------------------------------------------------------------------
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$deb" >"$work/install.log" 2>&1; then
  cat "$work/install.log"; echo "FAIL: apt-get install"; exit 1
fi
installed=1
check "installed: /usr/bin/barrier-emulator" [ -x /usr/bin/barrier-emulator ]
check "--version prints the version" [ "$(/usr/bin/barrier-emulator --version)" = "barrier-emulator $version" ]
/usr/bin/barrier-emulator --no-such-option >/dev/null 2>"$work/unknown.err"
check "an unknown option ends with code 2" [ $? = 2 ]
check "an unknown option says so" grep -q "Unknown option 'no-such-option'" "$work/unknown.err"

# ---- the installed program as an ordinary user --------------------------------------------------
home="$work/home"
mkdir -p "$home/.config/barrier-emulator"
printf '%s\r\n' PORT=SIM RTS=1 DTR=0 TX_EN=0 TX_CHAR=FE TX_INTERVAL=1000 \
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
mkdir -p "$BUILD/package-artifacts" && cp -r "$home/run/xvfb-artifacts/." "$BUILD/package-artifacts/" 2>/dev/null
check "the installed program passed its run as $TEST_USER" [ "$user_status" = 0 ]
check "nothing written beside /usr/bin" eval '[ -z "$(find /usr/bin -maxdepth 1 -newer "$marker")" ]'
check "no settings file beside the executable" [ ! -e /usr/bin/settings.ini ]
settings=$(tr -d '\r' <"$home/.config/barrier-emulator/settings.ini")
for line in PORT=SIM RTS=1 DTR=1; do
  check "settings written back to ~/.config/barrier-emulator: $line" grep -qx "$line" <<<"$settings"
done

# ---- remove -----------------------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q barrier-emulator >"$work/remove.log" 2>&1
check "apt-get remove" [ $? = 0 ]
installed=
check "removed: no /usr/bin/barrier-emulator" [ ! -e /usr/bin/barrier-emulator ]
check "removed: no /usr/share/barrier-emulator" [ ! -e /usr/share/barrier-emulator ]

echo "$failures failure(s)"
[ "$failures" = 0 ]
