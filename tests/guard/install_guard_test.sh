#!/usr/bin/env bash
# Installs the parents' guard into a throwaway Debian system and takes it away again, once with
# the install script and once with the package: in a container whose first process is not
# systemd (the guard then runs as a system user of its own) or in one that boots systemd (the
# guard's unit, with a dynamic user). Checks whom the guard runs as, the modes of its folders
# and socket, that a child's account inside is answered, that its init script restarts it, and
# that removing it leaves nothing behind. The Debian tree itself is never changed: the
# container runs on an overlay of it. Exits 77, which CTest counts as skipped, where no
# container can run.
#   tests/guard/install_guard_test.sh without-systemd|with-systemd SOURCE_DIR BUILD_DIR TREE GREETER
set -euo pipefail

mode=$1 source=$2 build=$3 tree=$4 greeter=$5
case "$mode" in
without-systemd | with-systemd) ;;
*)
    echo "usage: $0 without-systemd|with-systemd SOURCE_DIR BUILD_DIR TREE GREETER" >&2
    exit 2
    ;;
esac

skip() {
    echo "Skipped: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    exit 1
}

[ "$(id -u)" -eq 0 ] || skip "not root: no container can be started"
command -v systemd-nspawn >/dev/null ||
    skip "systemd-nspawn is not installed (scripts/install-deps.sh installs systemd-container)"
[ -f "$tree/etc/debian_version" ] ||
    skip "no Debian tree at $tree (debian_tree_make did not make one)"
[ -x "$build/bin/lanmei-guard" ] || fail "$build/bin/lanmei-guard is not built"

container_deadline_s=60
work=$(mktemp -d)
root=$work/root
nspawn_pid=
# nspawn keeps its own runtime folder; one this test made goes with it.
nspawn_runtime=/run/systemd/nspawn
nspawn_runtime_was_there=$([ -e "$nspawn_runtime" ] && echo yes || true)
# Packing the guard writes the install's manifest into the build folder.
manifest=$build/install_manifest_guard.txt
manifest_was_there=$([ -e "$manifest" ] && echo yes || true)

# A process that has not ended (a child of ours that ended stays a zombie until it is reaped).
process_lives() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

clean_up() {
    if [ -n "$nspawn_pid" ]; then
        # Booted, the container's systemd shuts down on this; otherwise everything in it ends.
        kill -TERM "$nspawn_pid" 2>/dev/null || true
        local give_up_at=$((SECONDS + 20))
        while process_lives "$nspawn_pid" && [ "$SECONDS" -lt "$give_up_at" ]; do
            sleep 0.1
        done
        kill -KILL "$nspawn_pid" 2>/dev/null || true
        wait "$nspawn_pid" 2>/dev/null || true
    fi
    if mountpoint -q "$root"; then
        umount "$root" 2>/dev/null || umount -l "$root"
    fi
    rm -rf --one-file-system "$work"
    if [ -z "$nspawn_runtime_was_there" ]; then rm -rf "$nspawn_runtime"; fi
    if [ -z "$manifest_was_there" ]; then rm -f "$manifest"; fi
}
trap clean_up EXIT
trap 'exit 143' TERM INT HUP

# The container's file system: the tree below, this test's changes in a folder of its own.
mkdir -p "$work/upper" "$work/overlay-work" "$root"
mount -t overlay overlay \
    -o "lowerdir=$tree,upperdir=$work/upper,workdir=$work/overlay-work" "$root" ||
    skip "this kernel cannot mount an overlay over $tree"

# What the container needs besides the repository: the greeting client and the package.
install -m 0755 "$greeter" "$root/usr/local/bin/guard-greeter"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "the guard's package could not be made"; }
cp "$work/package"/lanmei-guard_*.deb "$root/root/guard-package.deb"

# The repository and the build are seen inside under names of their own, so that no path of
# theirs passes for something the guard left; the container has no network of this machine's.
nspawn_options=(--quiet --directory="$root" --machine="guard-test-$$" --register=no --keep-unit
    --private-network --bind-ro="$source:/source" --bind-ro="$build:/build")

if ! said=$(systemd-nspawn "${nspawn_options[@]}" --console=pipe /bin/true </dev/null 2>&1); then
    skip "systemd-nspawn cannot run a container here: $said"
fi
if [ "$mode" = with-systemd ]; then
    systemd-nspawn "${nspawn_options[@]}" --boot --console=passive </dev/null \
        >"$work/console.log" 2>&1 &
else
    # A stand-in first process that reaps orphans, as an init does, and says when it is there.
    systemd-nspawn "${nspawn_options[@]}" --as-pid2 --console=pipe \
        /bin/sh -c 'touch /run/container-ready && exec sleep infinity' </dev/null \
        >"$work/console.log" 2>&1 &
fi
nspawn_pid=$!

# The container's first process, as this machine sees it: nspawn's child, once it is the
# container's init (before, it may be a helper of nspawn's that goes).
leader=
inside() {
    nsenter --target "$leader" --all env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@" \
        </dev/null
}
container_ready() {
    leader=$(cut -d' ' -f1 "/proc/$nspawn_pid/task/$nspawn_pid/children" 2>/dev/null) || true
    [ -n "$leader" ] || return 1
    if [ "$mode" = with-systemd ]; then
        [ "$(cat "/proc/$leader/comm" 2>/dev/null)" = systemd ]
    else
        inside test -e /run/container-ready 2>/dev/null
    fi
}
give_up_at=$((SECONDS + container_deadline_s))
until container_ready; do
    if [ "$SECONDS" -ge "$give_up_at" ] || ! process_lives "$nspawn_pid"; then
        tail -n 30 "$work/console.log"
        fail "the container did not start"
    fi
    sleep 0.1
done

if [ "$mode" = with-systemd ]; then
    # Its bus answers a moment after it starts; until then systemctl says nothing.
    state=
    until [ "$state" = running ] || [ "$state" = degraded ]; do
        if [ "$SECONDS" -ge "$give_up_at" ]; then
            tail -n 30 "$work/console.log"
            fail "the container's systemd did not finish starting (it is \"$state\")"
        fi
        sleep 0.1
        state=$(inside systemctl is-system-running 2>/dev/null || true)
    done
    echo "The container's systemd is $state"
    inside test -d /run/systemd/system || fail "systemd runs, but not as the service manager"
else
    ! inside test -d /run/systemd/system || fail "systemd runs in a container started without it"
    echo "The container's first process is $(inside cat /proc/1/comm)"
fi

# A child's account, with the player's settings where the desktop install keeps them.
inside useradd --create-home child
child_settings=/home/child/.local/share/lanmei/peizi.ini
inside setpriv --reuid=child --regid=child --clear-groups \
    sh -c "mkdir -p ${child_settings%/*} && : >$child_settings"

# Runs a command inside, with its output in the test's log, and fails when its exit is not the
# one expected (124 when it did not end in time).
step_deadline_s=60
step() {
    local expected_exit=$1
    shift
    echo "# $*"
    local exit_code=0
    inside timeout "$step_deadline_s" "$@" >"$work/said" 2>&1 || exit_code=$?
    sed 's/^/  /' "$work/said"
    [ "$exit_code" -eq "$expected_exit" ] || fail "$* exited $exit_code, not $expected_exit"
}
said_has() { grep -qF -- "$1" "$work/said" || fail "the output does not say \"$1\""; }
mode_of() { inside stat -c '%a %u' "$1"; }

guard_pid() {
    if [ "$mode" = with-systemd ]; then
        inside systemctl show -P MainPID lanmei-guard.service
    else
        inside cat /run/lanmei-guard.pid
    fi
}

# The guard runs as its own user, its folders and socket are as the unit makes them, and a
# child's account is answered.
check_guard_serves() {
    local pid uid
    pid=$(guard_pid)
    [ -n "$pid" ] && [ "$pid" != 0 ] || fail "no guard process"
    uid=$(inside awk '/^Uid:/ { print $2 }' "/proc/$pid/status")
    [ -n "$uid" ] && [ "$uid" != 0 ] || fail "the guard runs as root"
    local state_dir=/var/lib/lanmei-guard
    if [ "$mode" = with-systemd ]; then
        inside systemctl is-active --quiet lanmei-guard.service || fail "the unit is not active"
        ! inside grep -q "^[^:]*:[^:]*:$uid:" /etc/passwd ||
            fail "the guard runs as a static user ($uid), not systemd's dynamic one"
        [ "$uid" -ge 61184 ] && [ "$uid" -le 65519 ] || fail "uid $uid is not a dynamic user's"
        state_dir=/var/lib/private/lanmei-guard
    else
        [ "$uid" = "$(inside id -u lanmei-guard)" ] ||
            fail "the guard runs as $uid, not as lanmei-guard"
        local home_and_shell
        home_and_shell=$(inside getent passwd lanmei-guard | cut -d: -f6,7)
        [ "$home_and_shell" = /nonexistent:/usr/sbin/nologin ] ||
            fail "the guard's user has a home or a login shell ($home_and_shell)"
    fi
    local path expected_mode
    while read -r path expected_mode; do
        [ "$(mode_of "$path")" = "$expected_mode $uid" ] ||
            fail "$path is \"$(mode_of "$path")\" (mode, owner), not \"$expected_mode $uid\""
    done <<EOF
$state_dir 700
/run/lanmei-guard 755
/run/lanmei-guard/guard.sock 666
EOF
    inside test -x /etc/init.d/lanmei-guard || fail "no init script"
    inside sh -c 'ls /etc/rc2.d/S*lanmei-guard' >/dev/null || fail "the init script is not enabled"
    inside test -L /etc/systemd/system/multi-user.target.wants/lanmei-guard.service ||
        fail "the unit is not enabled"
    step 0 setpriv --reuid=child --regid=child --clear-groups /usr/local/bin/guard-greeter \
        /run/lanmei-guard/guard.sock
    said_has "OK "
}

# Nothing of the guard that runs: no process, runtime folder, pid file, program or rc links.
check_guard_gone() {
    local previous_pid=$1
    ! inside test -e "/proc/$previous_pid" || fail "the guard ($previous_pid) still runs"
    local path
    for path in /run/lanmei-guard /run/lanmei-guard.pid /usr/bin/lanmei-guard \
        /usr/lib/lanmei-guard; do
        ! inside test -e "$path" || fail "$path is left behind"
    done
    ! inside sh -c 'ls /etc/rc?.d/*lanmei-guard' 2>/dev/null || fail "rc links are left behind"
}

# Nothing of the guard anywhere: no file named after it, no user.
check_nothing_left() {
    local left
    left=$(inside find / /run /tmp /var/tmp -xdev -path /home/child -prune -o \
        -name '*lanmei*' -print)
    [ -z "$left" ] || fail "left behind: $left"
    ! inside getent passwd lanmei-guard >/dev/null || fail "the guard's user is left behind"
    ! inside getent group lanmei-guard >/dev/null || fail "the guard's group is left behind"
}

script=/source/scripts/install-guard.sh
# Without systemd the installing parent's settings are found through sudo; with systemd the
# file is named. The child's settings file is empty: every category reads closed once the guard
# took it, where a guard of its own defaults opens them.
if [ "$mode" = with-systemd ]; then
    script_install=("$script" --import "$child_settings" /build)
else
    script_install=(env SUDO_USER=child "$script" /build)
fi

for installer in script package; do
    echo "## The guard installed by the $installer"
    if [ "$installer" = script ]; then
        step 0 "${script_install[@]}"
        said_has "Handing the parents' guard the settings in $child_settings"
        said_has "The guard keeps the settings of $child_settings now"
        expected_play="NO closed"
    else
        step 0 dpkg --install /root/guard-package.deb
        expected_play="OK "
    fi
    said_has "The parents' guard runs"
    check_guard_serves
    # A play request of the child's, "PLAY 1 a": what the guard's settings say.
    step 0 setpriv --reuid=child --regid=child --clear-groups /usr/local/bin/guard-greeter \
        /run/lanmei-guard/guard.sock "PLAY 1 61" "$expected_play"

    pid=$(guard_pid)
    step 0 /etc/init.d/lanmei-guard restart
    [ "$(guard_pid)" != "$pid" ] || fail "the init script's restart left the guard ($pid) as it was"
    check_guard_serves
    step 0 /etc/init.d/lanmei-guard status

    pid=$(guard_pid)
    if [ "$installer" = script ]; then
        step 0 "$script" --uninstall
        for path in /etc/init.d/lanmei-guard /etc/lanmei-guard.conf; do
            ! inside test -e "$path" || fail "$path is left behind"
        done
    else
        step 0 dpkg --remove lanmei-guard
    fi
    check_guard_gone "$pid"
    inside test -d /var/lib/lanmei-guard || fail "the guard's state went without a purge"

    if [ "$installer" = script ]; then
        step 0 "$script" --purge
    else
        step 0 dpkg --purge lanmei-guard
    fi
    check_nothing_left
done

if [ "$mode" = without-systemd ]; then
    echo "## A guard that cannot start"
    inside sh -c 'mkdir -p /root/broken/bin &&
        printf "#!/bin/sh\nexit 1\n" >/root/broken/bin/lanmei-guard &&
        chmod 0755 /root/broken/bin/lanmei-guard'
    step 1 "$script" /root/broken
    said_has "runuser -u lanmei-guard -- /usr/bin/lanmei-guard --state /var/lib/lanmei-guard"
    ! inside test -e /run/lanmei-guard.pid || fail "a guard that did not start left its pid file"
    step 0 "$script" --purge
    inside rm -rf /root/broken
    check_nothing_left
fi
echo "The guard installs, serves and goes away $mode"
