#!/usr/bin/env bash
# Configures and builds one variant of the project, everything or the targets named (the options
# themselves are in cmake/build_options.cmake):
#   tools/build.sh [VARIANT] [TARGET...]
#   normal (default)  build/       the program, every test and the benchmarks
#   asan              build-asan/  the program and the tests under AddressSanitizer and
#                                  UndefinedBehaviorSanitizer (no guest, no benchmarks)
#   tsan              build-tsan/  the test programs that run threads, under ThreadSanitizer
#   fuzz              build-fuzz/  the libFuzzer programs (clang), under ASan and UBSan
#   windows-package                the windows variant's target windows_package: the Windows
#                                  zip and installer (packaging/windows/CMakeLists.txt)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=normal
[ "${1:-}" != windows-package ] || { shift; set -- windows windows_package "$@"; }
case "${1:-}" in normal | asan | tsan | fuzz) variant=$1; shift ;; esac
case "$variant" in
  normal) dir=build defaults=() options=() ;;
  asan) dir=build-asan defaults=() options=(-DBARRIER_SANITIZE=address,undefined) ;;
  tsan) dir=build-tsan defaults=(threaded_tests) options=(-DBARRIER_SANITIZE=thread) ;;
  fuzz)
    dir=build-fuzz defaults=(fuzzers)
    options=(-DCMAKE_CXX_COMPILER=clang++ -DBARRIER_SANITIZE=address,undefined -DBARRIER_FUZZ=ON) ;;
esac
cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
[ $# -gt 0 ] || set -- "${defaults[@]}"
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$root/$dir" -j"$(nproc)" "${targets[@]}"
