#!/usr/bin/env bash
# Start-up time of the player: from starting the process until its window, caption set, is
# viewable on an Xvfb display. Median of RUNS runs, with and without the content service.
#   benchmarks/startup_time.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-10}
work=$(mktemp -d)
display=":$((200 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
service_pid=
trap 'kill $xvfb_pid ${service_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; exit 1; }

label=$(sed -n 's/^LANMEI_FILE_VERSION:STRING=//p' "$build/CMakeCache.txt" | cut -c1-3)
caption="蓝莓小屋${label}版"
host=$(sed -n 's/^LANMEI_SERVICE_HOST:STRING=//p' "$build/CMakeCache.txt")

measure() {
    local times=()
    for run in $(seq "$runs"); do
        rm -rf "$work/player" && mkdir -p "$work/player" && cp "$build/bin/lanmei" "$work/player/"
        local start end
        start=$(date +%s%N)
        "$work/player/lanmei" >/dev/null 2>&1 &
        local pid=$!
        until xwininfo -root -tree 2>/dev/null | grep -q "$caption"; do
            kill -0 "$pid" 2>/dev/null || { echo "the player ended early"; exit 1; }
            sleep 0.002
        done
        end=$(date +%s%N)
        kill "$pid"; wait "$pid" 2>/dev/null || true
        times+=($(( (end - start) / 1000000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v what="$1" '{ t[NR] = $1 } END {
        printf "%s: median %d ms (min %d, max %d, %d runs)\n", what, t[int((NR + 1) / 2)], t[1], t[NR], NR }'
}

measure "no service"
"$build/bin/lanmei-service" --root "$build/demo-library" --listen "$host" >/dev/null 2>&1 &
service_pid=$!
for _ in $(seq 50); do curl -fs "http://$host/lmxw.asp" >/dev/null && break; sleep 0.1; done
measure "with the content service"
