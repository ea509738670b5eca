#!/usr/bin/env bash
# Runs the built test suite N times beside two busy loops that keep both cores loaded, and says
# how many runs passed: a test that fails or hangs only under load shows here.
#   scripts/stress-tests.sh N [CTEST_REGEX]
# (build first with scripts/run-tests.sh or cmake --build build)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:?how many runs}
filter=${2:-.}

busy=()
stop_busy() { [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
for _ in 1 2; do
    (while :; do :; done) &
    busy+=($!)
done

passed=0
for run in $(seq "$runs"); do
    if scripts/with-display-and-sound.sh ctest --test-dir build -j 2 -R "$filter" \
        --output-on-failure --timeout 300 >"build/stress-$run.log" 2>&1; then
        passed=$((passed + 1))
        rm -f "build/stress-$run.log"
        echo "run $run: passed"
    else
        echo "run $run: FAILED (build/stress-$run.log)"
    fi
done
echo "$passed of $runs runs passed"
[ "$passed" -eq "$runs" ]
