#!/usr/bin/env bash
# Installs the parents' guard as a system service and starts it, or takes it away: the program,
# its systemd unit, its init script and service script (which start it where systemd does not
# run), and /etc/lanmei-guard.conf, which tells the player a guard is there. The installing
# parent's settings (the player's peizi.ini, or the file given) are then handed to the guard.
#   sudo scripts/install-guard.sh [--import FILE] [BUILD_DIR]   install and start
#   sudo scripts/install-guard.sh --uninstall   stop and remove (the guard's state stays)
#   sudo scripts/install-guard.sh --purge       stop and remove, the guard's state and user too
# BUILD_DIR (default: the repository's build) holds the built guard; it is built when missing.
set -euo pipefail

usage() {
    echo "usage: $0 [--import FILE] [BUILD_DIR] | --uninstall | --purge" >&2
    exit 2
}

removal='' import_file='' build=''
while [ $# -gt 0 ]; do
    case "$1" in
    --uninstall | --purge) removal=$1 ;;
    --import)
        [ $# -ge 2 ] || usage
        import_file=$(realpath -m -- "$2")
        shift
        ;;
    -*) usage ;;
    *) build=$(realpath -m -- "$1") ;;
    esac
    shift
done
if [ -n "$removal" ] && { [ -n "$import_file" ] || [ -n "$build" ]; }; then
    usage
fi
cd "$(dirname "$0")/.."
build=${build:-$PWD/build}

if [ "$(id -u)" -ne 0 ]; then
    echo "install-guard: run it as root (sudo $0)" >&2
    exit 1
fi

program=/usr/bin/lanmei-guard
unit=/etc/systemd/system/lanmei-guard.service
init_script=/etc/init.d/lanmei-guard
service_dir=/usr/lib/lanmei-guard
marker=/etc/lanmei-guard.conf
# The one place that knows how this system starts and stops the guard.
guard_service=guard/deploy/guard-service
systemd_runs() { [ -d /run/systemd/system ]; }

if [ -n "$removal" ]; then
    "$guard_service" disable
    rm -f "$unit" "$program" "$init_script" "$marker"
    rm -rf "$service_dir"
    if [ "$removal" = --purge ]; then
        "$guard_service" purge
    fi
    if systemd_runs; then systemctl daemon-reload; fi
    echo "The parents' guard is removed."
    exit 0
fi

if [ -n "$import_file" ] && [ ! -f "$import_file" ]; then
    echo "install-guard: $import_file is not a settings file" >&2
    exit 1
fi
# Without a file named, the settings of the player that the installing user installed.
if [ -z "$import_file" ] && [ -n "${SUDO_USER:-}" ]; then
    home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
    if [ -n "$home" ] && [ -f "$home/.local/share/lanmei/peizi.ini" ]; then
        import_file=$home/.local/share/lanmei/peizi.ini
    fi
fi

if [ ! -x "$build/bin/lanmei-guard" ]; then
    scripts/install-deps.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target lanmei-guard
fi
# A guard that runs is stopped first, so that the new program is the one that runs.
"$guard_service" stop >/dev/null
install -m 0755 "$build/bin/lanmei-guard" "$program"
install -m 0644 guard/deploy/lanmei-guard.service "$unit"
install -m 0755 guard/deploy/lanmei-guard.init "$init_script"
install -D -m 0755 "$guard_service" "$service_dir/guard-service"
install -m 0644 guard/deploy/lanmei-guard.conf "$marker"
"$guard_service" enable

if [ -n "$import_file" ]; then
    echo "Handing the parents' guard the settings in $import_file"
    if ! "$program" --import "$import_file"; then
        echo "install-guard: the guard did not take the settings in $import_file;" \
            "it keeps the settings it has" >&2
    fi
fi
