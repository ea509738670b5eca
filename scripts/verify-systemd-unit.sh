#!/usr/bin/env bash
# Checks a systemd unit as systemd reads it, with its drop-ins: `systemd-analyze verify` must
# have nothing to say (it reports unknown keys and bad values only as warnings), and the
# hardening must keep the exposure that `systemd-analyze security` rates at 2.0 or less. Exits
# 77, which CTest counts as skipped, where systemd-analyze is not installed.
#   scripts/verify-systemd-unit.sh UNIT_FILE [PROGRAM]
set -euo pipefail
unit=$1

if ! command -v systemd-analyze >/dev/null; then
    echo "systemd-analyze is not installed: $unit is not checked"
    exit 77
fi

# A copy with its drop-ins (UNIT.d/*.conf, which verify reads beside the unit), the program's
# installed path standing for one that exists: CI checks the unit before anything is installed.
# A unit started by a program of ours names the built one as PROGRAM.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$unit" "$copy/"
if [ -d "$unit.d" ]; then
    cp -r "$unit.d" "$copy/"
fi
find "$copy" -type f -exec sed -i 's|/usr/local/bin/lanmei-service|/bin/true|g' {} +
checked="$copy/$(basename "$unit")"
if [ $# -ge 2 ]; then
    sed -i -E "s|^ExecStart=[^ ]+|ExecStart=$2|" "$checked"
fi

if ! said=$(systemd-analyze verify "$checked" 2>&1) || [ -n "$said" ]; then
    echo "systemd-analyze verify $unit:"
    echo "$said"
    exit 1
fi
if ! systemd-analyze security --offline=yes --threshold=20 --no-pager "$checked" >/dev/null 2>&1; then
    echo "$unit is exposed more than the hardening allows:"
    systemd-analyze security --offline=yes --no-pager "$checked" | grep -v '✓' || true
    exit 1
fi
echo "$unit: verified"
