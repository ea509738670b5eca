#!/usr/bin/env bash
# Runs a command with a display and a sound server, starting private ones where none answers:
# Xvfb when no DISPLAY is set, and PulseAudio with a null sink when no sound server answers.
# What it started it stops again when the command ends. A sound server it starts listens only
# on a socket of its own, so that two runs side by side never share (and stop) one server.
#   scripts/with-display-and-sound.sh COMMAND [ARGS...]
set -euo pipefail

started_xvfb=
started_pulse=
pulse_dir=
xvfb_log=
stop_started() {
    if [ -n "$started_xvfb" ]; then
        # A display that went away under the command explains failures nothing else would.
        if ! kill -0 "$started_xvfb" 2>/dev/null; then
            echo "with-display-and-sound: Xvfb on $DISPLAY ended before the command did:" >&2
            tail -n 20 "$xvfb_log" >&2 || true
        fi
        kill "$started_xvfb" 2>/dev/null || true
        # Xvfb removes its socket as it ends: a run started before that could take the same
        # display and have its socket removed under it.
        wait "$started_xvfb" 2>/dev/null || true
        rm -f "$xvfb_log"
    fi
    if [ -n "$started_pulse" ]; then
        pulseaudio --kill 2>/dev/null || true
    fi
    [ -n "$pulse_dir" ] && rm -rf "$pulse_dir"
    return 0
}
trap stop_started EXIT

if [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display itself and says which: two runs side by side never race for
    # the same number.
    xvfb_log=$(mktemp)
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >"$xvfb_log" 2>&1 &
    started_xvfb=$!
    for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n 1 "$display_file")"
    rm -f "$display_file"
fi

if ! pactl info >/dev/null 2>&1; then
    pulse_dir=$(mktemp -d)
    export PULSE_RUNTIME_PATH="$pulse_dir" PULSE_SERVER="unix:$pulse_dir/native"
    pulseaudio -D --exit-idle-time=-1 -n --load=module-null-sink \
        --load="module-native-protocol-unix socket=$pulse_dir/native" >/dev/null 2>&1 &&
        started_pulse=yes
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi

"$@"
