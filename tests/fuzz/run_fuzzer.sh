#!/bin/sh
# Runs one libFuzzer program for a bounded time, from the repository's seeds and past failures.
#   run_fuzzer.sh FUZZER SECONDS CORPUS REGRESSIONS
# New inputs go to ./corpus-NAME/ in the build folder, never into the repository. A failing input
# is written to ./failures-NAME/; add it to REGRESSIONS with the fix of the fault it shows.
set -eu
fuzzer=$1 seconds=$2 corpus=$3 regressions=$4
name=$(basename "$fuzzer")
mkdir -p "corpus-$name" "failures-$name"
[ -d "$regressions" ] || regressions=
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="failures-$name/" "corpus-$name" "$corpus" $regressions
