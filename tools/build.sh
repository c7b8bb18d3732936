#!/usr/bin/env bash
# Configures and builds one variant of the project (the options themselves are in
# cmake/build_options.cmake):
#   tools/build.sh         build/       the program, every test and the benchmarks
#   tools/build.sh asan    build-asan/  the program and the tests under AddressSanitizer and
#                                       UndefinedBehaviorSanitizer (no guest, no benchmarks)
#   tools/build.sh tsan    build-tsan/  the test programs that run threads, under ThreadSanitizer
#   tools/build.sh fuzz    build-fuzz/  the libFuzzer programs (clang), under ASan and UBSan
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=${1:-normal}
case "$variant" in
  normal) dir=build targets=(all) options=() ;;
  asan) dir=build-asan targets=(all) options=(-DBARRIER_SANITIZE=address,undefined) ;;
  tsan) dir=build-tsan targets=(threaded_tests) options=(-DBARRIER_SANITIZE=thread) ;;
  fuzz)
    dir=build-fuzz targets=(fuzzers)
    options=(-DCMAKE_CXX_COMPILER=clang++ -DBARRIER_SANITIZE=address,undefined -DBARRIER_FUZZ=ON) ;;
  *) echo "usage: $0 [normal|asan|tsan|fuzz]" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$root/$dir" -j"$(nproc)" --target "${targets[@]}"
