#!/usr/bin/env bash
# Start time of a packed executable (launcher + support package holding the test kernel and
# the runtime library) beside the same kernel started directly from disk. Median of RUNS runs;
# the packed one's first run, which unpacks, is reported apart.
#   benchmarks/launcher_start.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" && chmod 700 "$work/run"
cp "$build/lib/test_kernel_a.so" "$work/krnln.fnr"
cp "$build/lib/krnln.fnr" "$work/runtime-copy.fnr"
"$build/bin/lanmei-pack" "$build/bin/test_launcher" "$work/packed" --number 1 --key 0x5A5A5A5A \
    "$work/krnln.fnr" "$work/runtime-copy.fnr"
echo "package: $(( $(stat -c %s "$work/packed") - $(stat -c %s "$build/bin/test_launcher") )) bytes appended," \
     "$(stat -c %s "$work/runtime-copy.fnr") + $(stat -c %s "$work/krnln.fnr") bytes unpacked"

time_ms() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}
median() { sort -n | awk -v what="$1" '{ t[NR] = $1 } END {
    printf "%s: median %.2f ms (min %.2f, max %.2f, %d runs)\n", what, t[int((NR + 1) / 2)] / 1000, t[1] / 1000, t[NR] / 1000, NR }'; }

export XDG_RUNTIME_DIR="$work/run"
echo "packed, first run (unpacks): $(awk -v us="$(time_ms "$work/packed")" 'BEGIN { printf "%.2f ms", us / 1000 }')"
for _ in $(seq "$runs"); do time_ms "$work/packed"; done | median "packed, files already there"
for _ in $(seq "$runs"); do time_ms "$build/bin/kernel_direct" "$work/krnln.fnr"; done | median "kernel started directly"
