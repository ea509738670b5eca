#!/usr/bin/env bash
# Makes, or removes, a minimal Debian tree for tests that install the parents' guard into a
# throwaway system: systemd in it (to boot it as a container) and the guard's libraries, from
# the archive apt already uses. Exits 77, which CTest counts as skipped, where it cannot be made.
#   tests/support/debian_tree.sh make DIR
#   tests/support/debian_tree.sh remove DIR
set -euo pipefail
action=${1:-}
tree=${2:-}
if [ -z "$tree" ] || { [ "$action" != make ] && [ "$action" != remove ]; }; then
    echo "usage: $0 make | remove DIR" >&2
    exit 2
fi
tree=$(realpath -m -- "$tree")
partial=$tree.partial

# Removes a tree without crossing into anything mounted below it (a test stopped by force may
# leave its mounts there): those are unmounted first, deepest first.
remove_tree() {
    local folder=$1
    [ -e "$folder" ] || return 0
    awk -v root="$folder" '$5 == root || index($5, root "/") == 1 { print $5 }' \
        /proc/self/mountinfo | sort -r | while read -r mount_point; do
        umount -l "$mount_point"
    done
    rm -rf --one-file-system -- "$folder"
}

if [ "$action" = remove ]; then
    remove_tree "$partial"
    remove_tree "$tree"
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Not root: no Debian tree is made, and the tests that install into one are skipped"
    exit 77
fi
if ! command -v debootstrap >/dev/null; then
    echo "debootstrap is not installed (scripts/install-deps.sh installs it): no tree is made"
    exit 77
fi

# The first enabled "deb" source of a release in apt's lists: one-line entries ("deb [options]
# URI SUITE ...") and deb822 paragraphs (Types:, URIs:, Suites:, Enabled:).
apt_mirrors() {
    local release=$1
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        awk -v release="$release" '{ sub(/#.*/, ""); gsub(/\[[^]]*\]/, "") }
            $1 == "deb" && $3 == release { print $2 }' || true
    awk -v release="$release" -v RS= '{
        deb = 0; suite = 0; enabled = 1; uri = ""
        lines = split($0, line, "\n")
        for (i = 1; i <= lines; i++) {
            words = split(line[i], word, /[ \t]+/)
            for (w = 2; w <= words; w++) {
                if (word[1] == "Types:" && word[w] == "deb") deb = 1
                if (word[1] == "Suites:" && word[w] == release) suite = 1
            }
            if (word[1] == "URIs:" && uri == "") uri = word[2]
            if (word[1] == "Enabled:" && word[2] == "no") enabled = 0
        }
        if (deb && suite && enabled && uri != "") print uri
    }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true
}
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mirror=$(apt_mirrors "$release" | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}

remove_tree "$partial"
remove_tree "$tree"
log=$(mktemp)
trap 'remove_tree "$partial"; rm -f "$log"' EXIT
trap 'exit 143' TERM INT HUP
echo "Making a Debian $release tree from $mirror in $tree"
if ! debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,libsqlite3-0,libsodium23 \
    "$release" "$partial" "$mirror" >"$log" 2>&1; then
    tail -n 20 "$log"
    echo "debootstrap failed"
    exit 1
fi
mv "$partial" "$tree"
echo "Made $tree"
