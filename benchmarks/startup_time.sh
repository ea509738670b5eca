#!/usr/bin/env bash
# Start-up time of the player: from starting the process until its window, caption set, is
# viewable on an Xvfb display. Side by side in one run, taking turns: the delivered single
# file on its first start (a fresh temporary folder, so it unpacks) and on later starts (its
# kernel folder already there), the unpacked development program, and the floor: a bare Qt
# window of the same size with a label. Median of RUNS runs each, without and with the content
# service, and the later starts' median as a multiple of the floor's.
#   benchmarks/startup_time.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-10}
work=$(mktemp -d)
display=":$((200 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
service_pid=
trap 'kill $xvfb_pid ${service_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; exit 1; }

label=$(sed -n 's/^LANMEI_FILE_VERSION:STRING=//p' "$build/CMakeCache.txt" | cut -c1-3)
caption="蓝莓小屋${label}版"
host=$(sed -n 's/^LANMEI_SERVICE_HOST:STRING=//p' "$build/CMakeCache.txt")
echo "packed file: $(stat -c %s "$build/bin/lanmei") bytes"
# Each start gets a temporary folder of its own below; the sound server is then named
# directly, since it is no longer found there.
pulse_server=$(pactl info 2>/dev/null | sed -n "s/^Server String: //p" || true)

# Each program in a folder of its own with the movies it expects beside it; the development
# program also gets the Flash runtime that the packed one carries.
mkdir -p "$work/packed" "$work/unpacked" "$work/later-run" && chmod 700 "$work/later-run"
cp "$build/bin/lanmei" "$build/bin/ks.swf" "$build/bin/Flvplayer.swf" "$work/packed/"
cp "$build/bin/lanmei-dev" "$build/bin/ks.swf" "$build/bin/Flvplayer.swf" "$work/unpacked/"
cp -r "$build/bin/ruffle" "$work/unpacked/"

# Milliseconds from start until the window shows; RUNTIME_DIR is the temporary folder the
# launcher unpacks into.
start_ms() { # PROGRAM RUNTIME_DIR
    rm -rf "$(dirname "$1")/data" "$(dirname "$1")"/{cy.txt,peizi.ini,index.htm}
    local start pid shown
    start=$(date +%s%N)
    XDG_RUNTIME_DIR=$2 PULSE_SERVER=$pulse_server "$1" >/dev/null 2>"$work/stderr.txt" &
    pid=$!
    # One display connection that looks every 5 ms, so that looking costs the program little.
    if ! shown=$("$build/bin/wait_for_colour" "$start" "$caption"); then
        echo "$1: no window in 30 s:" >&2
        grep -v "^ALSA" "$work/stderr.txt" | head -n 3 >&2
        kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb ended:" >&2; tail -n 5 "$work/xvfb.log" >&2; }
        exit 1
    fi
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$shown"
}

median() { sort -n | awk -v what="$1" '{ t[NR] = $1 } END {
    printf "  %-34s median %5d ms (min %d, max %d, %d runs)\n", what, t[int((NR + 1) / 2)], t[1], t[NR], NR }'; }

measure() {
    echo "$1:"
    : >"$work/first.txt"; : >"$work/later.txt"; : >"$work/unpacked.txt"; : >"$work/floor.txt"
    start_ms "$work/packed/lanmei" "$work/later-run" >/dev/null # unpacks for the later starts
    for _ in $(seq "$runs"); do
        rm -rf "$work/first-run" && mkdir -m 700 "$work/first-run"
        start_ms "$work/packed/lanmei" "$work/first-run" >>"$work/first.txt"
        start_ms "$work/packed/lanmei" "$work/later-run" >>"$work/later.txt"
        start_ms "$work/unpacked/lanmei-dev" "$work/later-run" >>"$work/unpacked.txt"
        floor_ms >>"$work/floor.txt"
    done
    median "packed, first start (unpacks)" <"$work/first.txt"
    median "packed, later starts" <"$work/later.txt"
    median "unpacked development program" <"$work/unpacked.txt"
    median "floor: a bare Qt window" <"$work/floor.txt"
    local later floor
    later=$(sort -n "$work/later.txt" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
    floor=$(sort -n "$work/floor.txt" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
    awk -v a="$later" -v b="$floor" 'BEGIN { printf "  later starts / floor: %.2f\n", a / b }'
}

# The floor, timed the same way: start until its window with the same caption is viewable.
floor_ms() {
    local start pid shown
    start=$(date +%s%N)
    "$build/bin/bare_qt_window" "$caption" >/dev/null 2>&1 &
    pid=$!
    shown=$("$build/bin/wait_for_colour" "$start" "$caption")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$shown"
}

if curl -fs "http://$host/lmxw.asp" >/dev/null; then
    measure "with the content service already running on $host"
    exit 0
fi
measure "no service"
"$build/bin/lanmei-service" --root "$build/demo-library" --listen "$host" >/dev/null 2>&1 &
service_pid=$!
for _ in $(seq 50); do curl -fs "http://$host/lmxw.asp" >/dev/null && break; sleep 0.1; done
measure "with the content service"
