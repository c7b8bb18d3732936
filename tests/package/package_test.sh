#!/bin/bash
# The Debian package, for real: builds it from the program alone, checks it with lintian,
# desktop-file-validate and appstreamcli, then installs, uses and removes it in a throw-away root
# (throwaway_root.sh runs install_test.sh), so that nothing of this machine changes: a copy the
# machine has installed, or the lack of one, is the same before and after.
#   package_test.sh BUILD_DIR SOURCE_DIR PROGRAM PIXEL_PROBE
# Needs root for the throw-away root's mounts; elsewhere it reports itself skipped (77).
set -u
if [ $# -ne 4 ]; then echo "usage: $0 BUILD_DIR SOURCE_DIR PROGRAM PIXEL_PROBE" >&2; exit 2; fi
if [ "$(id -u)" != 0 ]; then echo "skip: the throw-away root needs root"; exit 77; fi
BUILD=$(realpath "$1") SOURCE=$(realpath "$2") PROGRAM=$(realpath "$3") PROBE=$(realpath "$4")
HERE=$(cd "$(dirname "$0")" && pwd)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
trap 'echo "FAIL: stopped (time limit or signal)"; exit 1' TERM INT HUP

# What this machine has of the package: dpkg's record and the files a package would bring.
machine_state() {
  dpkg -l barrier-emulator 2>&1
  find /usr/bin/barrier-emulator /usr/share/barrier-emulator /usr/share/doc/barrier-emulator \
    /usr/share/applications/org.example.BarrierEmulator.desktop /usr/share/man/man1/barrier-emulator.1.gz \
    -printf '%p %s %T@\n' 2>&1
}
machine_before=$(machine_state)

# ---- a package build compiles the program only ---------------------------------------------------
# Configured as tools/build.sh package does (configuring only: the targets tell what would be built).
if cmake -G "Unix Makefiles" -S "$SOURCE" -B "$work/package-build" -DBARRIER_BUILD_TESTS=OFF -DBARRIER_BUILD_BENCHES=OFF \
     >"$work/configure.log" 2>&1; then
  targets=$(cmake --build "$work/package-build" --target help 2>/dev/null | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
  check "a package build has the program and the package" \
    eval 'grep -qx barrier-emulator <<<"$targets" && grep -qx package <<<"$targets"'
  strays=$(grep -v -x test <<<"$targets" | grep -E '(^|_)(tests?|bench|probe|guest|replay|fuzzer)(_|$)|^idle_' |
    tr '\n' ' ')
  check "a package build has no test or benchmark (${strays:-none})" \
    eval '[ -z "$strays" ] && [ ! -e "$work/package-build/tests" ] && [ ! -e "$work/package-build/bench" ]' 
else
  cat "$work/configure.log"; fail "a package build configures"
fi
rm -rf "$work/package-build"

# ---- the package, from this build tree -------------------------------------------------------------
# `cpack` builds what the package holds and nothing else: with a Makefile generator, the targets of
# packaging/ (make's dry run lists them), not the tests and benchmarks of this tree.
if grep -q '^CMAKE_GENERATOR:INTERNAL=.*Makefiles' "$BUILD/CMakeCache.txt"; then
  visited=$(cmake --build "$BUILD/packaging" --target preinstall -- -n 2>/dev/null |
    grep -o 'Built target [A-Za-z0-9_-]*' | sed 's/Built target //' | sort -u | tr '\n' ' ')
  strays=$(tr ' ' '\n' <<<"$visited" | grep -E '(^|_)(tests?|bench|probe|guest|replay|fuzzer)(_|$)|^idle_' |
    tr '\n' ' ')
  check "cpack builds the program and no test or benchmark (${visited})" \
    eval 'grep -qw barrier-emulator <<<"$visited" && [ -z "$strays" ]'
fi
rm -f "$BUILD"/barrier-emulator_*.deb
if ! (cd "$BUILD" && cpack -G DEB >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"; echo "FAIL: the package was not built"; exit 1
fi
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
deb="$BUILD/barrier-emulator_${version}_$(dpkg --print-architecture).deb"
check "package file $(basename "$deb") written" [ -f "$deb" ]
[ -f "$deb" ] || exit 1
check "the package's version is the build's ($version)" [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
check "the version is the repository's: a tag, and commits since ($version)" \
  eval '[[ "$version" =~ ^[0-9][0-9.~]*(\+[0-9]+\.g[0-9a-f]+)?$ ]]'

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
others=$(grep -v -E '/$|^/usr/bin/barrier-emulator$|^/usr/share/(barrier-emulator|applications|metainfo|icons|man|doc)/' \
  <<<"$contents" | tr '\n' ' ')
check "package holds nothing else (${others:-nothing})" [ -z "$others" ]
depends=$(dpkg-deb -f "$deb" Depends)
check "Depends from the shared libraries: Qt and the C++ library ($depends)" \
  eval 'grep -q "libqt6widgets6" <<<"$depends" && grep -q "libstdc++6" <<<"$depends"'
check "Depends on the Tahoma-metric font package" grep -q "fonts-wine" <<<"$depends"

# ---- lintian, the desktop entry, the metainfo and the manual page ------------------------------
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
manual="$extract/usr/share/man/man1/barrier-emulator.1.gz"
check "manual page renders without warnings" \
  eval '[ -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)" ]'
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$manual" 2>/dev/null)
check "manual page names its version" grep -qF "barrier-emulator $version" <<<"$page"
check "manual page says where the journal lives" \
  eval 'grep -qF "\$XDG_STATE_HOME/barrier-emulator/" <<<"$page" && grep -qF "~/.local/state/barrier-emulator/" <<<"$page"'

# ---- installed, used and removed in a throw-away root ------------------------------------------------
artifacts="$BUILD/package-artifacts"
rm -rf "$artifacts" && mkdir -p "$artifacts"
"$HERE/throwaway_root.sh" bash "$HERE/install_test.sh" "$deb" "$version" "$PROGRAM" "$SOURCE/pic" "$PROBE" "$artifacts"
check "installed, used and removed in the throw-away root" [ $? = 0 ]
machine_after=$(machine_state)
check "this machine's own barrier-emulator (dpkg -l, its files) is as it was before" \
  [ "$machine_after" = "$machine_before" ]
[ "$machine_after" = "$machine_before" ] || diff <(echo "$machine_before") <(echo "$machine_after") | sed 's/^/  /'

echo "$failures failure(s)"
[ "$failures" = 0 ]
