#!/usr/bin/env bash
# The player with its opening animation, side by side with GCompris in one run, on a private
# Xvfb display and PulseAudio null sink, with the bundled content service:
#  - start-up until the window shows,
#  - until the opening animation's first picture is on screen (the Flash player's area shows
#    colour, where before it was white, grey or black; `wait_for_colour` looks every 5 ms):
#    the poster when the movie about to play is the one it was drawn from,
#  - until the animation first moves (the area changes; it is where the house grows out of
#    the meadow in the first half second),
#  - peak memory (PSS of the process and its children, the browser engine's processes
#    included) while the animation plays for SECONDS seconds.
# Medians of RUNS runs of later starts: a "data" folder beside the program that holds the
# service's copy of the movie, fetched by one start before them. Installs gcompris-qt for the comparison when it is missing.
#   benchmarks/players_vs_gcompris.sh [BUILD_DIR] [RUNS] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
seconds=${3:-8}
# Debian puts it in /usr/games, which is not on every PATH; its menu icons need the SVG plugin.
gcompris=$(PATH="$PATH:/usr/games" command -v gcompris-qt || true)
if [ -z "$gcompris" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gcompris-qt \
        libqt5svg5 >/dev/null
    gcompris=/usr/games/gcompris-qt
fi

work=$(mktemp -d)
program=$build/bin/lanmei-dev
[ -x "$program" ] || program=$build/bin/lanmei
mkdir -p "$work/player"
cp "$program" "$build/bin/ks.swf" "$build/bin/Flvplayer.swf" "$work/player/"
[ -d "$build/bin/ruffle" ] && cp -r "$build/bin/ruffle" "$work/player/"
player=$work/player/$(basename "$program")

host=$(sed -n 's/^LANMEI_SERVICE_HOST:STRING=//p' "$build/CMakeCache.txt")
service_pid=
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
"$build/bin/lanmei-service" --root "$build/demo-library" --listen "$host" >/dev/null 2>&1 &
service_pid=$!
for _ in $(seq 50); do curl -fs "http://$host/lmxw.asp" >/dev/null && break; sleep 0.1; done

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# PSS in kB of a process and all its descendants.
tree_pss_kb() {
    local pids=($1) frontier=($1) next
    while [ ${#frontier[@]} -gt 0 ]; do
        next=()
        for p in "${frontier[@]}"; do
            for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do next+=("$c"); done
        done
        pids+=("${next[@]}")
        frontier=("${next[@]}")
    done
    local total=0 pss
    for p in "${pids[@]}"; do
        pss=$(awk '/^Pss:/ { print $2 }' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
        total=$((total + ${pss:-0}))
    done
    echo "$total"
}

peak_pss_mb() { # PID
    local peak=0 now end
    end=$(( $(now_ms) + seconds * 1000 ))
    while [ "$(now_ms)" -lt "$end" ]; do
        now=$(tree_pss_kb "$1")
        [ "$now" -gt "$peak" ] && peak=$now
        sleep 0.2
    done
    echo $((peak / 1024))
}

one_player_run() {
    rm -rf "$work/player"/{cy.txt,peizi.ini,index.htm}
    local start pid times
    start=$(date +%s%N)
    "$player" >/dev/null 2>"$work/player.err" &
    pid=$!
    # The Flash player stands at 8,56 of the window's client area: look inside it.
    times=$("$build/bin/wait_for_colour" "$start" "蓝莓小屋" 260 240 130 160) || {
        echo "lanmei: no window, or no colour in 30 s ($times)" >&2
        grep -v "^ALSA" "$work/player.err" | tail -n 5 >&2; kill "$pid"; return 1
    }
    local peak
    peak=$(peak_pss_mb "$pid")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$times $peak"
}

one_gcompris_run() {
    local start pid shown peak
    start=$(date +%s%N)
    "$gcompris" >/dev/null 2>"$work/gcompris.err" &
    pid=$!
    # The same watcher as for the player, so that both are timed alike.
    shown=$("$build/bin/wait_for_colour" "$start" "GCompris") || {
        echo "GCompris: no window in 30 s" >&2; tail -n 5 "$work/gcompris.err" >&2; kill "$pid"; return 1
    }
    peak=$(peak_pss_mb "$pid")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$shown -1 -1 $peak"
}

median_of() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

report() { # NAME FILE
    printf '%-10s window shown %5d ms   first picture %5s ms   first motion %5s ms   peak PSS %4d MB   (%d runs)\n' \
        "$1" "$(cut -d' ' -f1 "$2" | median_of)" "$(cut -d' ' -f2 "$2" | median_of)" \
        "$(cut -d' ' -f3 "$2" | median_of)" "$(cut -d' ' -f4 "$2" | median_of)" "$(wc -l <"$2")"
}

mkdir -p "$work/player/data"
one_player_run >/dev/null # fetches the service's copy of the opening animation into "data"
[ -f "$work/player/data/ks.swf" ] || echo "note: the opening animation was not fetched" >&2
: >"$work/player.txt"
: >"$work/gcompris.txt"
for _ in $(seq "$runs"); do
    one_player_run >>"$work/player.txt"
    one_gcompris_run >>"$work/gcompris.txt"
done
report "lanmei" "$work/player.txt"
report "GCompris" "$work/gcompris.txt"
