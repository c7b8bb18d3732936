#!/usr/bin/env bash
# Configures and builds one variant of the project (the options themselves are in
# cmake/build_options.cmake), everything or the targets named:
#   tools/build.sh [VARIANT] [TARGET...]
#   normal (default)  build/       the program, every test and the benchmarks
#   asan              build-asan/  the program and the tests under AddressSanitizer and
#                                  UndefinedBehaviorSanitizer (no guest, no benchmarks)
#   tsan              build-tsan/  the test programs that run threads, under ThreadSanitizer
#   fuzz              build-fuzz/  the libFuzzer programs (clang), under ASan and UBSan
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=normal
case "${1:-}" in normal | asan | tsan | fuzz) variant=$1; shift ;; esac
case "$variant" in
  normal) dir=build targets=() options=() ;;
  asan) dir=build-asan targets=() options=(-DBARRIER_SANITIZE=address,undefined) ;;
  tsan) dir=build-tsan targets=(threaded_tests) options=(-DBARRIER_SANITIZE=thread) ;;
  fuzz)
    dir=build-fuzz targets=(fuzzers)
    options=(-DCMAKE_CXX_COMPILER=clang++ -DBARRIER_SANITIZE=address,undefined -DBARRIER_FUZZ=ON) ;;
esac
[ $# -gt 0 ] && targets=("$@")
cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
args=()
for target in "${targets[@]}"; do args+=(--target "$target"); done
cmake --build "$root/$dir" -j"$(nproc)" "${args[@]}"
