#!/usr/bin/env bash
# Installs what is needed, builds, starts the bundled content service with the demo library
# and opens the player; the service stops when the player closes.
# Without a display the player runs under Xvfb; a screenshot is saved and its path printed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build build

# The player is one file (build/bin/lanmei) that reads and writes only its own directory; give
# it a place of its own with the movies it expects beside it.
run_dir=build/player
# "data" keeps the catalogs and what the player fetched for next time.
mkdir -p "$run_dir/data"
rm -f "$run_dir/lanmei" # a copy still running keeps its own file
cp build/bin/lanmei "$run_dir/lanmei"
cp build/bin/ks.swf build/bin/Flvplayer.swf "$run_dir/"

# The service on the player's default host (a build setting, 127.0.0.1:8765).
service_host=$(sed -n 's/^LANMEI_SERVICE_HOST:STRING=//p' build/CMakeCache.txt)
build/bin/lanmei-service --root build/demo-library --listen "$service_host" > build/service.log 2>&1 &
service_pid=$!
xvfb_pid=
player_pid=
started_pulse=
cleanup() {
    [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$started_pulse" ] && pulseaudio --kill 2>/dev/null || true
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do curl -fs "http://$service_host/lmxw.asp" >/dev/null && break; sleep 0.1; done
echo "Content service at http://$service_host/ (log: build/service.log)"

# The player needs the master volume; where no sound server answers (a machine without sound),
# a private PulseAudio with a null sink stands in until the player closes.
if ! pactl info >/dev/null 2>&1; then
    pulseaudio -D --exit-idle-time=-1 -n --load=module-null-sink \
        --load=module-native-protocol-unix >/dev/null 2>&1 && started_pulse=yes
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$run_dir/lanmei"
    exit 0
fi

screenshot="$PWD/build/player-screenshot.png"
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!

export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$run_dir/lanmei" &
player_pid=$!
# Wait until the window carries its final caption.
window_id=
for _ in $(seq 100); do
    window_id=$(xwininfo -root -tree 2>/dev/null | grep '蓝莓小屋[0-9]' | awk '{print $1}' | head -n 1 || true)
    [ -n "$window_id" ] && break
    sleep 0.1
done
# Wait (at most ten seconds) for the opening animation's colours on the stage, which stands at
# 8,56 of the window; the browser engine starts once the window shows.
if [ -n "$window_id" ]; then
    x=$(xwininfo -id "$window_id" | awk '/Absolute upper-left X/ { print $4 }')
    y=$(xwininfo -id "$window_id" | awk '/Absolute upper-left Y/ { print $4 }')
    for _ in $(seq 100); do
        mean=$(timeout 2 import -window root -crop "160x100+$((x + 40))+$((y + 80))" +repage \
            -colorspace HSL -format '%[fx:mean.g]' info: 2>/dev/null || echo 0)
        awk -v m="$mean" 'BEGIN { exit !(m > 0.2) }' && break
        sleep 0.1
    done
fi
sleep 0.5 # a few frames on
# The screen where the window stands: a grab of the window itself misses the browser engine's
# picture, which it draws in a surface of its own.
# Asked again: the window is made anew when the browser engine joins it.
window_id=$(xwininfo -root -tree 2>/dev/null | grep '蓝莓小屋[0-9]' | awk '{print $1}' | head -n 1 || true)
if [ -n "$window_id" ]; then
    geometry=$(xwininfo -id "$window_id" | awk '/Absolute upper-left X/ { x = $4 }
        /Absolute upper-left Y/ { y = $4 } /^  Width:/ { w = $2 } /^  Height:/ { h = $2 }
        END { print w "x" h "+" x "+" y }')
    import -window root -crop "$geometry" +repage "$screenshot"
else
    import -window root "$screenshot"
fi
echo "No display: the player ran under Xvfb. Screenshot: $screenshot"
