#!/usr/bin/env bash
# Regenerates the demo library's media from the sources in service/demo/media: stories read aloud
# by espeak-ng, songs rendered by our own synthesiser, and short videos drawn by ffmpeg filters.
# The results go to service/demo/content and are kept in git; they are needed only to change them,
# never to build. Rerunning gives the same files.
#   make-demo-media.sh           regenerate every media file
#   make-demo-media.sh --check   check the library instead (service/demo/check-library.sh)
# Needs: ffmpeg, espeak-ng, g++ and fonts-noto-cjk (apt-get install ffmpeg espeak-ng g++ fonts-noto-cjk).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
demo=$repo/service/demo
media=$demo/media
content=$demo/content

if [ "${1:-}" = "--check" ]; then
    exec "$demo/check-library.sh"
fi

for tool in ffmpeg espeak-ng g++ fc-list; do
    command -v "$tool" >/dev/null || {
        echo "make-demo-media: $tool is missing (apt-get install ffmpeg espeak-ng g++ fonts-noto-cjk)" >&2
        exit 1
    }
done
[ -n "$(fc-list "Noto Sans CJK SC")" ] || {
    echo "make-demo-media: the font Noto Sans CJK SC is missing (apt-get install fonts-noto-cjk)" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Bit-exact muxing and no carried-over metadata keep the outputs the same from run to run.
ffmpeg_quiet=(ffmpeg -hide_banner -loglevel error -nostdin -y)
reproducible=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1 -threads 1)

# Writes through a temporary name in the same folder, so a failed run never leaves half a file.
publish() {
    local made=$1 name=$2
    mv -f "$made" "$content/.$name.part"
    mv -f "$content/.$name.part" "$content/$name"
    printf '  %-24s %6d bytes\n' "$name" "$(stat -c %s "$content/$name")"
}

# Audio settings for each kind of file the media player gets; small on purpose.
audio_options() {
    case "$1" in
        *.mp3) echo "-c:a libmp3lame -b:a 48k -ar 22050 -ac 1" ;;
        *.wma) echo "-c:a wmav2 -b:a 48k -ar 22050 -ac 1" ;;
        *.wav) echo "-c:a pcm_u8 -ar 11025 -ac 1" ;;
        *) echo "make-demo-media: no audio settings for $1" >&2; return 1 ;;
    esac
}

# Video and audio settings for each container; every video is 320x240 at 15 frames a second.
video_options() {
    case "$1" in
        *.mp4 | *.f4v) echo "-c:v libx264 -profile:v baseline -preset slow -crf 30 -pix_fmt yuv420p
                             -c:a aac -b:a 48k -ar 22050 -ac 1 -movflags +faststart" ;;
        *.wmv) echo "-c:v wmv2 -b:v 250k -c:a wmav2 -b:a 48k -ar 22050 -ac 1" ;;
        *.avi) echo "-c:v mpeg4 -vtag XVID -q:v 7 -c:a libmp3lame -b:a 48k -ar 22050 -ac 1" ;;
        *.flv) echo "-c:v flv -b:v 250k -c:a libmp3lame -b:a 48k -ar 22050 -ac 1" ;;
        *) echo "make-demo-media: no video settings for $1" >&2; return 1 ;;
    esac
}

# Read-aloud stories: speech/LANGUAGE/NAME.txt becomes NAME.mp3. The Mandarin voice that reads
# latin letters as pinyin is the one whose dictionary look-ups come out as Mandarin; the plain
# "cmn" voice of espeak-ng 1.51 reads many characters' pinyin with English rules.
declare -A voice_of_language=([zh]=cmn-latn-pinyin [en]=en-us)
echo "stories:"
for language in "${!voice_of_language[@]}"; do
    for text in "$media/speech/$language"/*.txt; do
        name=$(basename "$text" .txt)
        espeak-ng -v "${voice_of_language[$language]}" -s 150 -f "$text" -w "$work/speech.wav"
        "${ffmpeg_quiet[@]}" -i "$work/speech.wav" "${reproducible[@]}" \
            -c:a libmp3lame -b:a 32k -ar 22050 -ac 1 "$work/$name.mp3"
        publish "$work/$name.mp3" "$name.mp3"
    done
done

# Songs: songs/SCORE.score, rendered once to WAV, then encoded for each library file below.
g++ -std=c++20 -O2 -o "$work/melody-synth" "$media/melody_synth.cpp"
for score in "$media/songs"/*.score; do
    "$work/melody-synth" "$score" "$work/$(basename "$score" .score).wav" 22050
done

# score | library file
songs=(
    "蓝莓跳跳歌|蓝莓跳跳歌.mp3"
    "月亮摇篮曲|月亮摇篮曲.mp3"
    "小鸭子游游|小鸭子游游.mp3"
    "彩虹圆舞曲|彩虹圆舞曲.mp3"
    "Good Morning Tune|Good Morning Tune.mp3"
    "数字火车|数字火车.wma"
    "叮咚门铃|叮咚门铃.wav"
)
echo "songs:"
for row in "${songs[@]}"; do
    IFS='|' read -r score output <<<"$row"
    read -ra options <<<"$(audio_options "$output")"
    "${ffmpeg_quiet[@]}" -i "$work/$score.wav" "${reproducible[@]}" "${options[@]}" \
        "$work/out-$output"
    publish "$work/out-$output" "$output"
done

# Videos: videos/GRAPH.graph draws the pictures (one filter a line, "#" lines are notes), a song
# plays under them and fades out in the last second.
# graph | song score | seconds | library file
videos=(
    "蓝莓跳跳歌|蓝莓跳跳歌|8|蓝莓跳跳歌.mp4"
    "彩虹颜色|彩虹圆舞曲|6|彩虹颜色.wmv"
    "数字火车|数字火车|6|数字火车.avi"
    "小鸭子|小鸭子游游|6|小鸭子.flv"
    "晚安小熊|月亮摇篮曲|6|晚安小熊.f4v"
)
echo "videos:"
for row in "${videos[@]}"; do
    IFS='|' read -r graph score seconds output <<<"$row"
    read -ra options <<<"$(video_options "$output")"
    pictures=$(grep -v '^#' "$media/videos/$graph.graph" | tr -d '\n')
    "${ffmpeg_quiet[@]}" -i "$work/$score.wav" -filter_complex "${pictures}[picture]" \
        -map "[picture]" -map 0:a -t "$seconds" -r 15 \
        -af "afade=t=out:st=$((seconds - 1)):d=1" "${reproducible[@]}" "${options[@]}" \
        "$work/out-$output"
    publish "$work/out-$output" "$output"
done

echo "total: $(du -sh --apparent-size "$content" | cut -f1) in $content"
