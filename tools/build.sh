#!/usr/bin/env bash
# Configures and builds one variant of the project, everything or the targets named (the options
# themselves are in cmake/build_options.cmake):
#   tools/build.sh [VARIANT] [TARGET...]
#   normal (default)  build/       the program, every test and the benchmarks
#   asan              build-asan/  the program and the tests under AddressSanitizer and
#                                  UndefinedBehaviorSanitizer (no guest, no benchmarks)
#   tsan              build-tsan/  the test programs that run threads, under ThreadSanitizer
#   fuzz              build-fuzz/  the libFuzzer programs (clang), under ASan and UBSan
#   package           build-package/  the program alone, and its Debian package
#                                  (build-package/barrier-emulator_<version>_amd64.deb)
#   windows           build-windows/  the core, its tests and benchmarks for 64-bit Windows
#                                  (MinGW-w64; no Qt), run under Wine by ctest through
#                                  tools/windows/wine.sh; GoogleTest for Windows is built once
#                                  into ~/.cache (tools/windows/build-gtest.sh)
#   windows-program   build-windows-program/  the program itself for 64-bit Windows over Qt for
#                                  Windows, and what a Windows user downloads: the portable folder,
#                                  its zip and the installer (barrier-emulator-<version>-windows-
#                                  x64[-setup.exe|.zip]); its tests under Wine have the label
#                                  windows_program. Qt for Windows is built once into ~/.cache by
#                                  tools/windows/build-qt.sh: an hour of CPU time, half an hour
#                                  of wall time on two cores.
#   windows-package   the same
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=normal
case "${1:-}" in
  normal | asan | tsan | fuzz | package | windows | windows-program) variant=$1; shift ;;
  windows-package) variant=windows-program; shift ;;
esac
case "$variant" in
  normal) dir=build defaults=() options=() ;;
  asan) dir=build-asan defaults=() options=(-DBARRIER_SANITIZE=address,undefined) ;;
  tsan) dir=build-tsan defaults=(threaded_tests) options=(-DBARRIER_SANITIZE=thread) ;;
  fuzz)
    dir=build-fuzz defaults=(fuzzers)
    options=(-DCMAKE_CXX_COMPILER=clang++ -DBARRIER_SANITIZE=address,undefined -DBARRIER_FUZZ=ON) ;;
  package) dir=build-package defaults=(package) options=(-DBARRIER_BUILD_TESTS=OFF -DBARRIER_BUILD_BENCHES=OFF) ;;
  windows)
    gtest=$("$root/tools/windows/build-gtest.sh")
    dir=build-windows defaults=()
    options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/mingw-w64-x86_64.cmake" -DBARRIER_BUILD_SHELL=OFF
             -DBARRIER_WINDOWS_PREFIXES="$gtest") ;;
  windows-program)
    gtest=$("$root/tools/windows/build-gtest.sh")
    qt=$("$root/tools/windows/build-qt.sh")
    dir=build-windows-program defaults=(windows_package)
    # Qt's cross build runs the host's Qt tools (moc, rcc, uic): Debian's, of the same version.
    options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/mingw-w64-x86_64.cmake" -DBARRIER_BUILD_BENCHES=OFF
             -DBARRIER_WINDOWS_PREFIXES="$qt;$gtest"
             -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) ;;
esac
cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
[ $# -gt 0 ] || set -- "${defaults[@]}"
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$root/$dir" -j"$(nproc)" "${targets[@]}"
