#!/usr/bin/env bash
# Checks a systemd unit as systemd reads it: `systemd-analyze verify` must have nothing to say
# (it reports unknown keys and bad values only as warnings), and the hardening must keep the
# exposure that `systemd-analyze security` rates at 2.0 or less. Exits 77, which CTest counts
# as skipped, where systemd-analyze is not installed.
# A unit whose program is installed elsewhere names the built one as PROGRAM: the check reads
# a copy whose ExecStart starts that program instead.
#   scripts/verify-systemd-unit.sh UNIT_FILE [PROGRAM]
set -euo pipefail
unit=$1

if ! command -v systemd-analyze >/dev/null; then
    echo "systemd-analyze is not installed: $unit is not checked"
    exit 77
fi

if [ $# -ge 2 ]; then
    copy_dir=$(mktemp -d)
    trap 'rm -rf "$copy_dir"' EXIT
    sed -E "s|^ExecStart=[^ ]+|ExecStart=$2|" "$unit" >"$copy_dir/$(basename "$unit")"
    unit="$copy_dir/$(basename "$unit")"
fi

if ! said=$(systemd-analyze verify "$unit" 2>&1) || [ -n "$said" ]; then
    echo "systemd-analyze verify $unit:"
    echo "$said"
    exit 1
fi
if ! systemd-analyze security --offline=yes --threshold=20 --no-pager "$unit" >/dev/null 2>&1; then
    echo "$unit is exposed more than the hardening allows:"
    systemd-analyze security --offline=yes --no-pager "$unit" | grep -v '✓' || true
    exit 1
fi
echo "$unit: verified"
