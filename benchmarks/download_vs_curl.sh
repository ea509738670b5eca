#!/usr/bin/env bash
# Downloads a 200 MB file from the content service on loopback, once with start_download and
# once with curl -o, and prints the throughput of each, their ratio and each one's peak memory.
#   benchmarks/download_vs_curl.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'kill "$service_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/root/lmwz" "$work/ours" "$work/curl"
head -c $((200 * 1024 * 1024)) /dev/urandom > "$work/root/lmwz/big.bin"
port=$((20000 + RANDOM % 20000))
"$build/bin/lanmei-service" --root "$work/root" --listen "127.0.0.1:$port" >/dev/null &
service_pid=$!
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$port/lmxw.asp" >/dev/null && break; sleep 0.1; done
url="http://127.0.0.1:$port/lmwz/big.bin"
mb=200

for round in 1 2 3; do
    # Transfer time from each tool's own clock; peak memory of the whole process.
    ours_s=$(QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%M" -o "$work/ours.mem" \
             "$build/bin/download_benchmark" "$url" "$work/ours" big.bin)
    curl_s=$(/usr/bin/time -f "%M" -o "$work/curl.mem" curl -s -w '%{time_total}' -o "$work/curl/big.bin" "$url")
    cmp -s "$work/ours/big.bin" "$work/root/lmwz/big.bin" || { echo "download differs"; exit 1; }
    ours_kb=$(tail -1 "$work/ours.mem")
    curl_kb=$(tail -1 "$work/curl.mem")
    awk -v a="$ours_s" -v b="$curl_s" -v ma="$ours_kb" -v mb_="$curl_kb" -v mb="$mb" -v r="$round" 'BEGIN {
        printf "round %d: start_download %.0f MB/s (peak %d MB), curl -o %.0f MB/s (peak %d MB), ratio %.2f\n",
               r, mb / a, ma / 1024, mb / b, mb_ / 1024, b / a }'
    rm -f "$work/ours/big.bin" "$work/curl/big.bin"
done
