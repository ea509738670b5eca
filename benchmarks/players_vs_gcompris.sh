#!/usr/bin/env bash
# The player with its opening animation, side by side in one run, taking turns, with two peers:
# Debian's Chromium playing the same movie through the same Flash runtime files (an app window
# of the program's size, served by a small local web server, the Flash runtime's player where
# the program's Flash player stands), and GCompris (no Flash). On a private Xvfb display and
# PulseAudio null sink, with the bundled content service:
#  - start-up until the window shows,
#  - until the opening animation's first picture is on screen (the Flash player's area shows
#    colour, where before it was white, grey or black; `wait_for_colour` looks every 5 ms):
#    the poster when the movie about to play is the one it was drawn from,
#  - until the animation first moves (the area changes; it is where the house grows out of
#    the meadow in the first half second),
#  - peak memory (PSS of the process and its children, the browser engine's processes
#    included) while the animation plays for SECONDS seconds.
# Medians of RUNS runs of later starts, with the spread: a "data" folder beside the program that
# holds the service's copy of the movie, fetched by one start before them; Chromium keeps one
# profile for the whole run (its caches warmed by one start before the runs, as a browser in
# daily use has them). Installs gcompris-qt for the comparison when it is missing; Chromium
# is Debian 12's package (apt-get install chromium), which the script does not install.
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

chromium=$(command -v chromium || true)
[ -n "$chromium" ] || echo "note: no chromium on PATH (apt-get install chromium): no browser peer" >&2

work=$(mktemp -d)
program=$build/bin/lanmei-dev
[ -x "$program" ] || program=$build/bin/lanmei
mkdir -p "$work/player"
cp "$program" "$build/bin/ks.swf" "$build/bin/Flvplayer.swf" "$work/player/"
[ -d "$build/bin/ruffle" ] && cp -r "$build/bin/ruffle" "$work/player/"
player=$work/player/$(basename "$program")

host=$(sed -n 's/^LANMEI_SERVICE_HOST:STRING=//p' "$build/CMakeCache.txt")
service_pid=
peer_server_pid=
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    [ -n "$peer_server_pid" ] && kill "$peer_server_pid" 2>/dev/null || true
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

# The Flash player stands at 8,56 of the program's window, 195 and 90 pixels narrower and
# lower than it: the area timed lies inside it, where the house grows out of the meadow.
window_width=790
window_height=560
player_left=8
player_top=56
area="260 240 130 160"

one_player_run() {
    rm -rf "$work/player"/{cy.txt,peizi.ini,index.htm}
    local start pid times
    start=$(date +%s%N)
    "$player" >/dev/null 2>"$work/player.err" &
    pid=$!
    # shellcheck disable=SC2086
    times=$("$build/bin/wait_for_colour" "$start" "蓝莓小屋" $area) || {
        echo "lanmei: no window, or no colour in 30 s ($times)" >&2
        grep -v "^ALSA" "$work/player.err" | tail -n 5 >&2; kill "$pid"; return 1
    }
    local peak
    peak=$(peak_pss_mb "$pid")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$times $peak"
}

# The browser peer's page: the same Flash runtime files and configuration as the program's
# stage, the movie the program plays, on a black stage where the program's Flash player
# stands; the page's own frame (drawn by the browser without a window manager) is measured
# once and taken off, so that the timed area shows the same part of the movie.
write_peer_page() { # FRAME_TOP
    cat >"$work/peer/index.html" <<PAGE
<!DOCTYPE html><html><head><meta charset="utf-8"><title>Flash peer</title><style>
html,body{margin:0;width:100%;height:100%;overflow:hidden;background:#fff}
#stage{position:absolute;left:${player_left}px;top:$((player_top - $1))px;
width:$((window_width - 195))px;height:$((window_height - 90))px;background:#000}
embed,ruffle-embed{display:block;width:100%;height:100%}</style>
<script>window.RufflePlayer={config:{autoplay:'on',splashScreen:false,unmuteOverlay:'hidden',
contextMenu:'off',letterbox:'on',warnOnUnsupportedContent:false,logLevel:'error',
allowScriptAccess:false,openUrlMode:'deny'}};</script>
<script src="ruffle/ruffle.js"></script></head>
<body><div id="stage"><embed type="application/x-shockwave-flash" src="ks.swf"
width="100%" height="100%"></div></body></html>
PAGE
}

# A small web server for the peer's folder (the address is written to a file).
start_peer_server() {
    python3 - "$work/peer" >"$work/peer.port" 2>/dev/null <<'SERVER' &
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}
server = http.server.ThreadingHTTPServer(
    ("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
print(server.server_address[1], flush=True)
server.serve_forever()
SERVER
    peer_server_pid=$!
    for _ in $(seq 50); do [ -s "$work/peer.port" ] && break; sleep 0.1; done
    peer_address="http://127.0.0.1:$(cat "$work/peer.port")/index.html"
}

# As root the browser runs without its sandbox, as the program's engine does; --test-type keeps
# the bar that warns of it from pushing the page down after its first paint.
chromium_flags=()
[ "$(id -u)" = 0 ] && chromium_flags+=(--no-sandbox --test-type)

one_chromium_run() {
    local start pid times peak
    start=$(date +%s%N)
    "$chromium" "${chromium_flags[@]}" --user-data-dir="$work/chromium-profile" --no-first-run \
        --no-default-browser-check --password-store=basic \
        --autoplay-policy=no-user-gesture-required \
        --window-position=0,0 --window-size="$window_width,$window_height" \
        --app="$peer_address" >/dev/null 2>"$work/chromium.err" &
    pid=$!
    # shellcheck disable=SC2086
    times=$("$build/bin/wait_for_colour" "$start" "Flash peer" $area) || {
        echo "Chromium: no window, or no colour in 30 s ($times)" >&2
        tail -n 5 "$work/chromium.err" >&2; kill "$pid"; wait "$pid" 2>/dev/null; return 1
    }
    peak=$(peak_pss_mb "$pid")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$times $peak"
}

# The height of the browser's own frame above the page: where the page's first row of
# pixels shows in its window.
chromium_frame_top() {
    write_peer_page 0
    sed -i 's/background:#fff/background:#f0f/' "$work/peer/index.html"
    local pid top
    "$chromium" "${chromium_flags[@]}" --user-data-dir="$work/chromium-profile" --no-first-run \
        --no-default-browser-check --password-store=basic \
        --window-position=0,0 --window-size="$window_width,$window_height" \
        --app="$peer_address" >/dev/null 2>&1 &
    pid=$!
    "$build/bin/wait_for_colour" "$(date +%s%N)" "Flash peer" 4 0 1 200 >/dev/null || true
    top=$(import -window root -crop 1x200+4+0 txt:- |
          awk -F'[ :,]+' '/#FF00FF/ { print $2; exit }')
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "${top:-0}"
}

one_gcompris_run() {
    local start pid shown peak
    start=$(date +%s%N)
    "$gcompris" >/dev/null 2>"$work/gcompris.err" &
    pid=$!
    # The same watcher as for the player, so that both are timed alike.
    shown=$("$build/bin/wait_for_colour" "$start" "GCompris") || {
        echo "GCompris: no window in 30 s" >&2; tail -n 5 "$work/gcompris.err" >&2; kill "$pid"
        wait "$pid" 2>/dev/null; return 1
    }
    peak=$(peak_pss_mb "$pid")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$shown -1 -1 $peak"
}

# "median (min–max)" of column COLUMN of FILE, or "-" when it has no such figures.
figure() { # FILE COLUMN
    cut -d' ' -f"$2" "$1" | awk '$1 >= 0' | sort -n |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "-";
              else printf "%d (%d-%d)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
median() { figure "$1" "$2" | cut -d' ' -f1; }

report_row() { # WHAT COLUMN UNIT
    local ratio=
    if [ -s "$work/chromium.txt" ] && [ "$(median "$work/chromium.txt" "$2")" != "-" ] &&
       [ "$(median "$work/player.txt" "$2")" != "-" ]; then
        ratio=$(awk -v a="$(median "$work/player.txt" "$2")" \
                    -v b="$(median "$work/chromium.txt" "$2")" 'BEGIN { printf "%.2f x", a / b }')
    fi
    printf '%-26s %-20s %-20s %-20s %s\n' "$1 ($3)" "$(figure "$work/player.txt" "$2")" \
        "$(figure "$work/chromium.txt" "$2")" "$(figure "$work/gcompris.txt" "$2")" "$ratio"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
mkdir -p "$work/player/data"
one_player_run >/dev/null # fetches the service's copy of the opening animation into "data"
[ -f "$work/player/data/ks.swf" ] || echo "note: the opening animation was not fetched" >&2
: >"$work/player.txt"
: >"$work/chromium.txt"
: >"$work/gcompris.txt"
if [ -n "$chromium" ]; then
    mkdir -p "$work/peer"
    cp -r "$build/bin/ruffle" "$work/peer/"
    cp "$work/player/data/ks.swf" "$work/peer/" 2>/dev/null || cp "$build/bin/ks.swf" "$work/peer/"
    start_peer_server
    write_peer_page "$(chromium_frame_top)"
    one_chromium_run >/dev/null || true # the profile's first start, its caches filled
fi
for _ in $(seq "$runs"); do
    one_player_run >>"$work/player.txt"
    # A run of a peer that timed out is told and left out.
    [ -z "$chromium" ] || one_chromium_run >>"$work/chromium.txt" || true
    one_gcompris_run >>"$work/gcompris.txt" || true
done
echo "medians (min-max) of $runs runs each, taking turns; load average before $load_before," \
    "after $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-26s %-20s %-20s %-20s %s\n' "from start" "lanmei" "Chromium" "GCompris" "lanmei/Chromium"
report_row "window shown" 1 ms
report_row "first picture" 2 ms
report_row "first motion" 3 ms
report_row "peak PSS" 4 MB
