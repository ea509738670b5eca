#!/usr/bin/env bash
# What the player costs while nobody touches it: CPU time of the whole process tree (the
# program and the browser engine's processes) over SECONDS seconds, with the window idle on a
# category list and a text entry shown (no animation playing), as a share of one core.
#   benchmarks/idle_cpu.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-30}
work=$(mktemp -d)
display=":$((200 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
service_pid=
pid=
trap 'kill ${pid:-} $xvfb_pid ${service_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

host=$(sed -n 's/^LANMEI_SERVICE_HOST:STRING=//p' "$build/CMakeCache.txt")
if ! curl -fs "http://$host/lmxw.asp" >/dev/null; then
    "$build/bin/lanmei-service" --root "$build/demo-library" --listen "$host" >/dev/null 2>&1 &
    service_pid=$!
    for _ in $(seq 50); do curl -fs "http://$host/lmxw.asp" >/dev/null && break; sleep 0.1; done
fi

cp "$build/bin/lanmei" "$build/bin/ks.swf" "$build/bin/Flvplayer.swf" "$work/"
# The program unpacks into a temporary folder of the benchmark's own, gone with it; the sound
# server is then named directly, since it is no longer found there.
mkdir -m 700 "$work/run"
pulse_server=$(pactl info 2>/dev/null | sed -n "s/^Server String: //p" || true)
XDG_RUNTIME_DIR="$work/run" PULSE_SERVER=$pulse_server "$work/lanmei" >/dev/null 2>&1 &
pid=$!
window=
for _ in $(seq 300); do
    window=$(xdotool search --name "蓝莓小屋" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no window"; exit 1; }
sleep 3
# The first category's list, and its first entry: a story to read, so no movie plays.
xdotool mousemove --window "$window" 31 28 click 1
sleep 2
xdotool mousemove --window "$window" 670 120 click --repeat 2 --delay 80 1
sleep 5

# Clock ticks of user and system time of the program and every process below it.
tree_ticks() {
    local total=0 p queue=("$pid")
    while [ ${#queue[@]} -gt 0 ]; do
        p=${queue[0]}; queue=("${queue[@]:1}")
        if [ -r /proc/"$p"/stat ]; then
            total=$((total + $(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' /proc/"$p"/stat)))
            for child in $(cat /proc/"$p"/task/*/children 2>/dev/null); do queue+=("$child"); done
        fi
    done
    echo "$total"
}
before=$(tree_ticks)
sleep "$seconds"
after=$(tree_ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "idle on a category list: %.2f %% of one core over %d s\n", 100 * t / hz / s, s }'
