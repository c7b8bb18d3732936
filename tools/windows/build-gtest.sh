#!/usr/bin/env bash
# GoogleTest for 64-bit Windows, built from Debian's own sources (/usr/src/googletest, package
# googletest) with the project's MinGW-w64 toolchain file, and kept outside the work tree:
#   tools/windows/build-gtest.sh        prints the prefix to give CMake (BARRIER_WINDOWS_PREFIXES)
# The prefix, ~/.cache/barrier-emulator/gtest-windows-<version>-<key>, is named by the package's
# version and a key of the toolchain file and the compiler's version: a change of either builds a
# new one; an existing one is reused as it is. XDG_CACHE_HOME moves the cache.
# The libraries are static and linked with MinGW's runtime statically (see the toolchain file):
# test programs then run under Wine without any DLL beside them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
toolchain=$root/cmake/windows/mingw-w64-x86_64.cmake
source_dir=/usr/src/googletest
compiler=x86_64-w64-mingw32-g++-posix

[ -f "$source_dir/CMakeLists.txt" ] || { echo "build-gtest.sh: $source_dir missing (apt-get install googletest)" >&2; exit 1; }
version=$(dpkg-query -W -f '${Version}' googletest 2>/dev/null || echo unknown)
key=$( { cat "$toolchain"; "$compiler" --version | head -1; } | sha256sum | cut -c1-12)
prefix=${XDG_CACHE_HOME:-$HOME/.cache}/barrier-emulator/gtest-windows-$version-$key

if [ ! -f "$prefix/.complete" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  echo "Building GoogleTest $version for Windows into $prefix" >&2
  cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix" >&2
  cmake --build "$work/build" -j"$(nproc)" >&2
  rm -rf "$prefix"
  cmake --install "$work/build" >&2
  touch "$prefix/.complete"
fi
echo "$prefix"
