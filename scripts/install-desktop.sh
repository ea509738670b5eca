#!/usr/bin/env bash
# Installs the player for the current user as a desktop program, or removes it again:
# the single program file with the two movies it expects beside it in a folder of its own
# (the program writes only there), a menu entry and the blueberry icon.
#   scripts/install-desktop.sh [--remove] [BUILD_DIR]
# BUILD_DIR (default: build) holds the built program: cmake --build BUILD_DIR first.
set -euo pipefail

remove=
build=build
for argument in "$@"; do
    case "$argument" in
    --remove) remove=yes ;;
    -*) echo "usage: $0 [--remove] [BUILD_DIR]" >&2; exit 2 ;;
    *) build=$argument ;;
    esac
done

# The user's data folder; a relative XDG_DATA_HOME is ignored, as the desktop rules ask.
if [ -n "${XDG_DATA_HOME:-}" ] && [ "${XDG_DATA_HOME:0:1}" = / ]; then
    data_home=$XDG_DATA_HOME
elif [ -n "${HOME:-}" ] && [ "${HOME:0:1}" = / ]; then
    data_home=$HOME/.local/share
else
    echo "install-desktop: no absolute HOME or XDG_DATA_HOME to install into" >&2
    exit 1
fi

program_folder=$data_home/lanmei
desktop_entry=$data_home/applications/lanmei.desktop
icon_theme=$data_home/icons/hicolor
icon_sizes=(16 32 48 64 128 256)

if [ -n "$remove" ]; then
    rm -f "$desktop_entry"
    for size in "${icon_sizes[@]}"; do
        rm -f "$icon_theme/${size}x${size}/apps/lanmei.png"
    done
    # The program's folder holds only what this script put there and what the program wrote
    # beside itself; a link is removed as a link, never followed.
    if [ -L "$program_folder" ]; then
        rm -f "$program_folder"
    elif [ -d "$program_folder" ]; then
        rm -rf -- "$program_folder"
    fi
    echo "Removed the player from $data_home"
    exit 0
fi

for file in lanmei ks.swf Flvplayer.swf lanmei-icon; do
    if [ ! -f "$build/bin/$file" ]; then
        echo "install-desktop: $build/bin/$file is missing; build first: cmake --build $build" >&2
        exit 1
    fi
done
if [ -L "$program_folder" ]; then
    echo "install-desktop: $program_folder is a link; not installing through it" >&2
    exit 1
fi

# Each file goes in beside its final name and is renamed over it: a copy that runs keeps its
# own file, and an interrupted install leaves no half-written program.
install_file() { # SOURCE TARGET MODE
    local temporary
    temporary=$(mktemp "$2.XXXXXX")
    cp "$1" "$temporary"
    chmod "$3" "$temporary"
    mv -f "$temporary" "$2"
}

mkdir -p "$program_folder" "$data_home/applications"
chmod 700 "$program_folder"
# The program keeps its catalogs and what it fetched for next time in "data" beside itself;
# it does not make the folder, so without it nothing would be kept.
mkdir -p "$program_folder/data"
install_file "$build/bin/lanmei" "$program_folder/lanmei" 755
install_file "$build/bin/ks.swf" "$program_folder/ks.swf" 644
install_file "$build/bin/Flvplayer.swf" "$program_folder/Flvplayer.swf" 644

icon_work=$(mktemp -d)
trap 'rm -rf "$icon_work"' EXIT
for size in "${icon_sizes[@]}"; do
    mkdir -p "$icon_theme/${size}x${size}/apps"
    "$build/bin/lanmei-icon" "$size" "$icon_work/lanmei-$size.png"
    install_file "$icon_work/lanmei-$size.png" "$icon_theme/${size}x${size}/apps/lanmei.png" 644
done

# Exec takes the path in double quotes, where ", `, $ and \ are escaped with a backslash, and
# the entry's own string rules then double every backslash; % is doubled for the field codes.
exec_quoted() {
    local path=$1
    path=${path//\\/\\\\}
    path=${path//\"/\\\"}
    path=${path//\`/\\\`}
    path=${path//\$/\\\$}
    path=${path//\\/\\\\}
    path=${path//%/%%}
    printf '"%s"' "$path"
}

cat >"$icon_work/lanmei.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=蓝莓小屋
GenericName=Children's learning player
Comment=Stories, songs, animations and games for young children
Exec=$(exec_quoted "$program_folder/lanmei")
Icon=lanmei
Terminal=false
Categories=Education;
Keywords=children;kids;stories;songs;rhymes;games;learning;
ENTRY
install_file "$icon_work/lanmei.desktop" "$desktop_entry" 644
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop_entry"
fi
echo "Installed the player in $program_folder"
