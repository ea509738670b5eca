#!/usr/bin/env bash
# Checks the demo library before it is packed: every catalog entry names a file that will be
# served, every category of the bar has enough to show and every player gets content, each media
# file decodes with the codecs its player expects and is not silent, and the whole stays small.
# Prints one line a problem and exits non-zero if there is any.
# Needs: ffprobe and ffmpeg, sox, iconv (apt-get install ffmpeg sox).
set -euo pipefail
demo=$(cd "$(dirname "$0")" && pwd)
content=$demo/content
catalogs=$demo/catalogs

for tool in ffprobe ffmpeg sox iconv; do
    command -v "$tool" >/dev/null || {
        echo "check-library: $tool is missing (apt-get install ffmpeg sox)" >&2
        exit 1
    }
done

problems=0
problem() {
    echo "FAIL $*"
    problems=$((problems + 1))
}

# Flash movies that the build writes into the library with our own SWF writer.
generated_movies=(气球乐园.swf 数蓝莓.swf 小星星动画.swf 蓝莓跳跳.swf ks.swf)

# The categories behind the bar's buttons, and what each must hold at least.
bar_categories=(MP3 MTV 中文儿歌 中文童谣 中文诗词 休闲游戏 儿童故事 学习外语 学习数学 学习语文
    成语故事 拼音学习 百科常识 童话故事 英文儿歌)
min_entries_per_category=4
min_categories_per_player=3
max_library_bytes=$((10 * 1024 * 1024))
max_media_seconds=30

# The player an entry opens in, by the last three characters of its name, case as written.
player_of() {
    case "${1: -3}" in
        txt) echo text ;;
        swf) echo flash ;;
        htm) echo html ;;
        flv | f4v) echo flv ;;
        *) echo media ;;
    esac
}

is_generated_movie() {
    local movie
    for movie in "${generated_movies[@]}"; do
        [ "$1" = "$movie" ] && return 0
    done
    return 1
}

# --- catalogs ---------------------------------------------------------------------------------
declare -A categories_of_player=()
for list in "$catalogs"/*.txt; do
    category=$(basename "$list" .txt)
    declare -A seen=()
    declare -A players_here=()
    count=0
    line_number=0
    while IFS= read -r name || [ -n "$name" ]; do
        line_number=$((line_number + 1))
        where="$category:$line_number"
        if [ -z "$name" ]; then
            problem "$where: empty line"
            continue
        fi
        [ "$name" != "${name%$'\r'}" ] && problem "$where: CR LF line ending"
        [ "$name" != "$(printf '%s' "$name" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')" ] &&
            problem "$where: \"$name\" has spaces at an end"
        [[ "$name" == *"*"* ]] && problem "$where: \"$name\" contains *"
        printf '%s' "$name" | iconv -f UTF-8 -t GBK >/dev/null 2>&1 ||
            problem "$where: \"$name\" cannot be written in GBK"
        [ -n "${seen[$name]:-}" ] && problem "$where: \"$name\" is listed twice"
        seen[$name]=1
        if [ ! -f "$content/$name" ] && ! is_generated_movie "$name"; then
            problem "$where: \"$name\" is neither in content/ nor a generated movie"
        fi
        players_here[$(player_of "$name")]=1
        count=$((count + 1))
    done <"$list"
    for player in "${!players_here[@]}"; do
        categories_of_player[$player]="${categories_of_player[$player]:-} $category"
    done
    unset seen players_here
done

for category in "${bar_categories[@]}"; do
    list=$catalogs/$category.txt
    if [ ! -f "$list" ]; then
        problem "$category: the catalog list is missing"
        continue
    fi
    entries=$(grep -c . "$list" || true)
    [ "$entries" -ge "$min_entries_per_category" ] ||
        problem "$category: $entries entries, want at least $min_entries_per_category"
done

for player in text flash html flv media; do
    in_bar=0
    for category in ${categories_of_player[$player]:-}; do
        for bar_category in "${bar_categories[@]}"; do
            [ "$category" = "$bar_category" ] && in_bar=$((in_bar + 1))
        done
    done
    [ "$in_bar" -ge "$min_categories_per_player" ] ||
        problem "the $player player appears in $in_bar bar categories, want $min_categories_per_player"
done

# --- content files ----------------------------------------------------------------------------
# Texts are stored in GBK at build time, so each must be convertible.
for text in "$content"/*.txt; do
    iconv -f UTF-8 -t GBK "$text" >/dev/null 2>&1 || problem "$(basename "$text"): not convertible to GBK"
done

# extension | video codec (- for none) | audio codec(s) | audio sample rate (- for any)
media_table=(
    "mp3|-|mp3|-"
    "wma|-|wmav2|-"
    "wav|-|pcm_u8 pcm_s16le|-"
    "mp4|h264|aac|-"
    "f4v|h264|aac|-"
    "wmv|wmv2|wmav2|-"
    "avi|mpeg4|mp3|-"
    "flv|flv1|mp3|22050"
)

# One field of the first stream of a type, from ffprobe's compact output ("codec_name=h264|...").
probe_field() {
    printf '%s\n' "$1" | awk -F'|' -v type="codec_type=$2" -v key="$3=" '
        { for (i = 1; i <= NF; i++) if ($i == type) { found = 1 } }
        found { for (i = 1; i <= NF; i++) if (index($i, key) == 1) print substr($i, length(key) + 1); exit }'
}

# Decodes the audio and reports its RMS level through sox, so a silent track fails.
audio_rms() {
    ffmpeg -hide_banner -loglevel error -nostdin -i "$1" -vn -ac 1 -f wav - |
        sox -t wav - -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'
}

media_count=0
for row in "${media_table[@]}"; do
    IFS='|' read -r extension want_video want_audio want_rate <<<"$row"
    for file in "$content"/*."$extension"; do
        [ -e "$file" ] || continue
        media_count=$((media_count + 1))
        name=$(basename "$file")
        probe=$(ffprobe -v error -show_entries stream=codec_type,codec_name,sample_rate,width,height \
            -show_entries format=duration -of compact=p=0 "$file" 2>&1) || {
            problem "$name: ffprobe cannot read it"
            continue
        }
        video=$(probe_field "$probe" video codec_name)
        audio=$(probe_field "$probe" audio codec_name)
        rate=$(probe_field "$probe" audio sample_rate)
        size=$(probe_field "$probe" video width)x$(probe_field "$probe" video height)
        duration=$(printf '%s\n' "$probe" | sed -n 's/^duration=//p')
        if [ "$want_video" = - ]; then
            [ -z "$video" ] || problem "$name: unexpected video stream $video"
        else
            [ "$video" = "$want_video" ] || problem "$name: video codec '$video', want $want_video"
            [ "$size" = 320x240 ] || problem "$name: frame size $size, want 320x240"
        fi
        [[ " $want_audio " == *" $audio "* ]] || problem "$name: audio codec '$audio', want $want_audio"
        [ "$want_rate" = - ] || [ "$rate" = "$want_rate" ] ||
            problem "$name: audio at $rate Hz, want $want_rate Hz"
        awk -v d="$duration" -v max="$max_media_seconds" 'BEGIN { exit !(d > 0 && d <= max) }' ||
            problem "$name: lasts '$duration' s, want more than 0 and at most $max_media_seconds"
        rms=$(audio_rms "$file")
        awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.01) }' || problem "$name: audio is silent (RMS ${rms:-none})"
    done
done

# Anything else that is neither a text, a page nor known media would reach the media player blind.
for file in "$content"/*; do
    name=$(basename "$file")
    case "$name" in
        *.txt | *.htm | *.mp3 | *.wma | *.wav | *.mp4 | *.f4v | *.wmv | *.avi | *.flv) ;;
        *) problem "$name: a file of a kind the check does not know" ;;
    esac
done

total_bytes=$(find "$content" -type f -printf '%s\n' | awk '{ sum += $1 } END { print sum + 0 }')
[ "$total_bytes" -lt "$max_library_bytes" ] ||
    problem "content/ holds $total_bytes bytes, want under $max_library_bytes"

echo "library: $(find "$catalogs" -name "*.txt" | wc -l) catalogs, $media_count media files," \
    "$total_bytes bytes in content/"
if [ "$problems" -gt 0 ]; then
    echo "library check: $problems problems"
    exit 1
fi
echo "library check: passed"
