#!/usr/bin/env bash
# Runs a command with a display and a sound server, starting private ones where none answers:
# Xvfb when no DISPLAY is set, and PulseAudio with a null sink when no sound server answers.
# What it started it stops again when the command ends.
#   scripts/with-display-and-sound.sh COMMAND [ARGS...]
set -euo pipefail

started_xvfb=
started_pulse=
stop_started() {
    [ -n "$started_xvfb" ] && kill "$started_xvfb" 2>/dev/null || true
    [ -n "$started_pulse" ] && pulseaudio --kill 2>/dev/null || true
}
trap stop_started EXIT

if [ -z "${DISPLAY:-}" ]; then
    for display in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$display" ] && continue
        Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        started_xvfb=$!
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
        export DISPLAY=":$display"
        break
    done
fi

if ! pactl info >/dev/null 2>&1; then
    pulseaudio -D --exit-idle-time=-1 -n --load=module-null-sink \
        --load=module-native-protocol-unix >/dev/null 2>&1 && started_pulse=yes
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi

"$@"
