#!/usr/bin/env bash
# Builds Qt's base module for 64-bit Windows (Core, Gui, Widgets, Network, the Windows platform
# plugin and its styles; shared libraries) with Debian's MinGW-w64 compilers, from Debian's own qt6-base
# source package, so it matches the host's Qt tools (moc, rcc, uic) that the cross build runs.
#   tools/windows/build-qt.sh          prints the prefix, building it first where it is missing
#   tools/windows/build-qt.sh --fetch  only what needs apt (the packages, Debian's source), so that
#                                      the build itself can run beside other work that uses apt
# The result is kept outside the work tree, once per machine, in a folder keyed by Qt's version
# and by this script's options (BARRIER_WINDOWS_CACHE, default ~/.cache/barrier-emulator): a new
# Qt version or other options build a new one. Progress goes to standard error; standard output
# carries the prefix alone. About 1,200 steps, an hour of CPU time: 32 minutes of wall time on
# two idle cores (measured: 2,672 s user and 959 s system time; the network module is 7 % of it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${BARRIER_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/barrier-emulator}

# Everything below that changes the result is in this list: its hash names the folder.
options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  # -Os throughout: Qt would build Core and Gui at -O3, the slowest to compile, for speed a window
  # of pictures does not need; the DLLs come out smaller too.
  -DFEATURE_optimize_size=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  # The network module for its local sockets alone (a second start brings the running program's
  # window forward over a named pipe); no TLS, so no TLS plugins and no OpenSSL to look for.
  -DFEATURE_network=ON -DFEATURE_ssl=OFF -DFEATURE_schannel=OFF -DFEATURE_openssl=OFF
  -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_icu=OFF
  # TUIO touch: a network input plugin nobody here has. (Direct2D stays: Qt 6.4 ties its
  # DirectWrite font engine and font database to it.)
  -DFEATURE_tuiotouch=OFF
  # Debian's source drops the tablet header the Windows platform plugin would include.
  -DFEATURE_tabletevent=OFF
  # Qt 6.4's Windows platform plugin does not compile without OpenGL ("dynamic OpenGL").
  -DFEATURE_opengl=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_libpng=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_doubleconversion=OFF
)
fetch_only=false
case "${1:-}" in
  --fetch) fetch_only=true ;;
  "") ;;
  *) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
"$root/tools/install-deps.sh" "$here/apt-packages-windows.txt" >&2
version=$(dpkg-query -W -f='${Version}' qt6-base-dev)

# Debian's source of the same version, fetched once and kept beside the builds.
source_dir="$cache/qt6-base-source-${version%%+*}"
fetch_source() {
  [ -f "$source_dir/.complete" ] && return 0
  local sudo="" src_list
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  # Source packages: a deb-src entry made from the system's own deb entries.
  if [ -z "$(apt-cache showsrc qt6-base 2>/dev/null)" ]; then
    src_list=/etc/apt/sources.list.d/barrier-emulator-src.sources
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$src_list" >/dev/null
    $sudo apt-get update -q >&2
  fi
  echo "Qt for Windows: fetching Debian's qt6-base $version source" >&2
  rm -rf "$source_dir" && mkdir -p "$source_dir"
  (cd "$source_dir" && apt-get source --download-only "qt6-base=$version" >&2) || return 1
  touch "$source_dir/.complete"
}
mkdir -p "$cache"
exec 9>"$cache/qt6-base-source.lock"
flock 9
fetch_source
exec 9>&-
$fetch_only && exit 0
# Qt's own toolchain file: fixed here, so the project's toolchain may change without a rebuild.
toolchain='set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)'
key=$(printf '%s\n' "$version" "${options[@]}" "$toolchain" |
      sha256sum | cut -c1-12)
prefix="$cache/qt-windows-${version%%+*}-$key"
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi
# A second build of the same Qt (another stage, another worktree) waits for the first and takes its
# result, rather than removing its work under it.
exec 8>"$cache/qt-windows-$key.lock"
if ! flock -n 8; then
  echo "Qt for Windows: another build of it is under way; waiting for its result" >&2
  flock 8
fi
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi

work="$cache/qt-windows-work-$key"
rm -rf "$work" "$prefix"; mkdir -p "$work"; cd "$work"
start=$SECONDS
tar xJf "$source_dir"/qt6-base_*.orig.tar.xz
printf '%s\n' "$toolchain" >mingw.cmake
echo "Qt for Windows: configuring (log: $work/configure.log)" >&2
cmake -S qtbase-everywhere-src-* -B build -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$work/mingw.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >configure.log 2>&1 ||
  { tail -40 configure.log >&2; exit 1; }
echo "Qt for Windows: building, about 1,000 steps (log: $work/build.log)" >&2
# Ninja's own progress, every 50th step, so a long build shows it is alive.
cmake --build build -j"$(nproc)" 2>&1 | tee build.log |
  awk -F'[][/]' '/^\[[0-9]+\/[0-9]+\]/ && $2 % 50 == 0 { print "Qt for Windows: step " $2 " of " $3 > "/dev/stderr"; fflush() }'
[ "${PIPESTATUS[0]}" -eq 0 ] || { tail -40 build.log >&2; exit 1; }
cmake --install build >install.log 2>&1 || { tail -40 install.log >&2; exit 1; }
# Ninja's record of every step (start, end in ms, output) stays with the result: what each
# module cost to build.
cp build/.ninja_log "$prefix/qt-build-steps.log"
touch "$prefix/.complete"
cd "$cache" && rm -rf "$work"
echo "Qt for Windows: built in $((SECONDS - start)) s" >&2
echo "$prefix"
