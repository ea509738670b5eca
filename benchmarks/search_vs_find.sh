#!/usr/bin/env bash
# Makes a tree of 100,000 files in 1,000 folders and searches it for a name part, side by side:
# the program's file searcher (search_benchmark) and `find DIR -name '*PART*'`, warm cache.
# Prints each one's median time, the speed ratio (find's time / ours; 1.0 = as fast as find) and
# how the GUI thread's 10 ms timer kept ticking while the walk ran.
#   benchmarks/search_vs_find.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=${1:-build}
rounds=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/data"
part=needle

# 1,000 folders of 100 files; one file in a hundred carries the part (1,000 matches), and a
# tenth of the names are Chinese so that the walker's name conversion is measured too.
python3 - "$tree" "$part" <<'PY'
import os, sys
root, part = sys.argv[1], sys.argv[2]
for folder in range(1000):
    d = os.path.join(root, f"folder{folder:04d}")
    os.makedirs(d)
    for item in range(100):
        stem = f"儿童故事{item:03d}" if item % 10 == 1 else f"item{folder:04d}_{item:03d}"
        if item == 50:
            stem += "_" + part
        os.close(os.open(os.path.join(d, stem + ".swf"), os.O_CREAT | os.O_WRONLY, 0o644))
PY

find "$tree" -name "*$part*" >/dev/null # warm the cache
expected=$(find "$tree" -name "*$part*" | wc -l)

# Wall time of one command in ms (process start included, about a millisecond).
time_ms() {
    local start
    start=$(date +%s%N)
    "$@" >/dev/null
    awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.2f", ns / 1e6 }'
}

ours=()
finds=()
c_finds=()
for _ in $(seq "$rounds"); do
    line=$(QT_QPA_PLATFORM=offscreen "$build/bin/search_benchmark" "$tree" "$part" 1)
    read -r ms matches ticks gap <<<"$line"
    [[ $matches == "$expected" ]] || { echo "walker found $matches, find $expected"; exit 1; }
    ours+=("$ms")
    echo "  ours: $ms ms, $matches matches, $ticks timer ticks during the walk, longest gap ${gap} ms"
    finds+=("$(time_ms find "$tree" -name "*$part*")")
    # In the C locale find matches names byte by byte, without its multibyte pattern matching.
    c_finds+=("$(LC_ALL=C time_ms find "$tree" -name "*$part*")")
    echo "  find: ${finds[-1]} ms, in the C locale ${c_finds[-1]} ms"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ours_ms=$(median "${ours[@]}")
find_ms=$(median "${finds[@]}")
c_find_ms=$(median "${c_finds[@]}")
awk -v a="$ours_ms" -v b="$find_ms" -v c="$c_find_ms" -v locale="${LC_ALL:-${LANG:-C}}" 'BEGIN {
    printf "100,000 files in 1,000 folders (medians): file_searcher %.1f ms; find %.1f ms (%s), %.1f ms (C)\n",
           a, b, locale, c
    printf "speed ratio (find time / ours): %.2f against find, %.2f against find in the C locale\n",
           b / a, c / a }'
