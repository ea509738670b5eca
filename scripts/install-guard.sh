#!/usr/bin/env bash
# Installs the parents' guard as a system service (the program, its systemd unit, and
# /etc/lanmei-guard.conf, which tells the player a guard is there), or takes it away.
#   sudo scripts/install-guard.sh               build if needed, install and start
#   sudo scripts/install-guard.sh --uninstall   stop and remove (the guard's state stays)
#   sudo scripts/install-guard.sh --purge       stop and remove, the guard's state too
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    echo "install-guard: run it as root (sudo $0 $*)" >&2
    exit 1
fi

program=/usr/bin/lanmei-guard
unit=/etc/systemd/system/lanmei-guard.service
marker=/etc/lanmei-guard.conf
systemd_runs() { [ -d /run/systemd/system ]; }

case "${1:-}" in
--uninstall | --purge)
    if systemd_runs; then
        systemctl disable --now lanmei-guard.service 2>/dev/null || true
    fi
    rm -f "$unit" "$program" "$marker"
    if [ "$1" = --purge ]; then
        rm -rf /var/lib/lanmei-guard /var/lib/private/lanmei-guard
    fi
    if systemd_runs; then systemctl daemon-reload; fi
    echo "The parents' guard is removed."
    exit 0
    ;;
"") ;;
*)
    echo "usage: $0 [--uninstall | --purge]" >&2
    exit 2
    ;;
esac

if [ ! -x build/bin/lanmei-guard ]; then
    scripts/install-deps.sh
    cmake --preset dev >/dev/null
    cmake --build build --target lanmei-guard
fi
install -m 0755 build/bin/lanmei-guard "$program"
install -m 0644 guard/deploy/lanmei-guard.service "$unit"
install -m 0644 guard/deploy/lanmei-guard.conf "$marker"
if systemd_runs; then
    systemctl daemon-reload
    systemctl enable --now lanmei-guard.service
    echo "The parents' guard runs: $(systemctl is-active lanmei-guard.service)"
else
    echo "Installed. systemd does not run here: start $program as a user of its own" \
        "(it keeps its state in /var/lib/lanmei-guard and listens on /run/lanmei-guard/guard.sock)."
fi
