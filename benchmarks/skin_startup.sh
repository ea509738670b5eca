#!/usr/bin/env bash
# Start-up time of the development program with its skin against without, taking turns in one
# run: from starting the process until its window, caption set, is viewable on an Xvfb
# display. The unskinned copy is the same program with the ELF magic of its carried engine
# broken, so it takes the program's own way of starting without an engine.
#   benchmarks/skin_startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-15}
work=$(mktemp -d)
# A display number nobody holds: other benchmarks may run beside this one.
number=$((400 + RANDOM % 100))
while [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
display=":$number"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

label=$(sed -n 's/^LANMEI_FILE_VERSION:STRING=//p' "$build/CMakeCache.txt" | cut -c1-3)
caption="蓝莓小屋${label}版"
pulse_server=$(pactl info 2>/dev/null | sed -n 's/^Server String: //p')

for variant in skinned unskinned; do
    mkdir -p "$work/$variant"
    cp "$build/bin/ks.swf" "$build/bin/Flvplayer.swf" "$work/$variant/"
    cp -r "$build/bin/ruffle" "$work/$variant/"
done
# Different file names: the single-instance check must not see the other copy.
cp "$build/bin/lanmei-dev" "$work/skinned/lanmei-skinned"
python3 - "$build/bin/lanmei-dev" "$build/lib/lanmei_skin_engine.so" \
    "$work/unskinned/lanmei-unskinned" <<'PY'
import sys
program, engine, out = (open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), sys.argv[3])
# Debug information may hold a second copy of the bytes; every copy is broken alike.
assert engine in program, "the carried engine is not in the program"
open(out, "wb").write(program.replace(engine, b"\x7fXLF" + engine[4:]))
PY
chmod +x "$work/unskinned/lanmei-unskinned"

start_ms() { # PROGRAM
    rm -rf "$(dirname "$1")/data" "$(dirname "$1")"/{cy.txt,peizi.ini,index.htm}
    local start end pid
    start=$(date +%s%N)
    XDG_RUNTIME_DIR=$work PULSE_SERVER=$pulse_server "$1" >/dev/null 2>"$work/stderr.txt" &
    pid=$!
    until xwininfo -root -tree 2>/dev/null | grep -q "$caption"; do
        kill -0 "$pid" 2>/dev/null || { echo "$1 ended early:" >&2;
            kill -0 "$xvfb_pid" 2>/dev/null || echo "(Xvfb ended: $(tail -n 3 "$work/xvfb.log"))" >&2; grep -av "^ALSA" "$work/stderr.txt" | tail -n 8 >&2; exit 1; }
        sleep 0.01
    done
    end=$(date +%s%N)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo $(( (end - start) / 1000000 ))
}

median() { sort -n | awk -v what="$1" '{ t[NR] = $1 } END {
    printf "  %-10s median %5d ms (min %d, max %d, %d runs)\n", what, t[int((NR + 1) / 2)], t[1], t[NR], NR }'; }

start_ms "$work/skinned/lanmei-skinned" >/dev/null # warms the file cache for both
for _ in $(seq "$runs"); do
    start_ms "$work/skinned/lanmei-skinned" >>"$work/skinned.txt"
    start_ms "$work/unskinned/lanmei-unskinned" >>"$work/unskinned.txt"
done
median skinned <"$work/skinned.txt"
median unskinned <"$work/unskinned.txt"
