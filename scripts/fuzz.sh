#!/usr/bin/env bash
# Builds the libFuzzer targets of the HTTP core with clang (into build-fuzz/) and runs each for a
# bounded time: scripts/fuzz.sh [seconds per target, default 30]. Prints how many inputs each
# ran; fails if any target found a crash or a broken check (the input is kept in build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DPIXMOTH_BUILD_FUZZERS=ON -DPIXMOTH_BUILD_TESTS=OFF -DPIXMOTH_BUILD_BENCH=OFF -DPIXMOTH_WERROR=ON >/dev/null
cmake --build build-fuzz --target fuzzers

status=0
for dict in fuzz/*.dict; do
    name="$(basename "$dict" .dict)"
    # New inputs go to a working corpus; the committed seeds stay as they are.
    work="build-fuzz/corpus/$name"
    artifacts="build-fuzz/artifacts/$name/"
    mkdir -p "$work" "$artifacts"
    log="build-fuzz/$name.log"
    if build-fuzz/fuzz/"fuzz_$name" -max_total_time="$seconds" -dict="$dict" -artifact_prefix="$artifacts" \
        -print_final_stats=1 "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)"
        echo "fuzz_$name: ${runs:-?} executions in ${seconds} s, no failure"
    else
        echo "fuzz_$name: FAILED, see $log and $artifacts"
        tail -n 40 "$log"
        status=1
    fi
done
exit "$status"
