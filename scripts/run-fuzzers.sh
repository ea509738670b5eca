#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (seconds, default
# 60) from the seed corpus. A crash fails the run and leaves its input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

# The targets' scratch folders (the zip target's archive and output) go to a temporary folder of
# this run's own, removed at the end: libFuzzer ends a run without the targets' clean-up.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

cmake --preset fuzz >/dev/null
targets=(catalog gateway lock_request media_length package settings_ini skin_resource zip_extract)
cmake --build build-fuzz --target "${targets[@]/%/_fuzzer}"
for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus"
    cp -n fuzz/corpus/$target/* "$corpus/" 2>/dev/null || true
    log=build-fuzz/$target.log
    status=0
    (cd build-fuzz && "bin/${target}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
        "corpus/$target" > "$target.log" 2>&1) || status=$?
    grep -E "DONE|ERROR|SUMMARY" "$log" | sed "s/^/$target: /" || true
    if [ "$status" != 0 ]; then
        echo "$target fuzzer failed (exit $status); see $log"
        exit 1
    fi
done
echo "fuzzing: ${#targets[@]} passed, 0 failed"
