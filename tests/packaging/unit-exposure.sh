#!/usr/bin/env bash
# Checks that systemd rates a unit's exposure at most at a limit, offline, and prints the
# settings that still count against it. Usage: unit-exposure.sh UNIT-FILE LIMIT
set -euo pipefail
export LC_ALL=C
unit=$1
limit=$2
report=$(systemd-analyze security --offline=yes --no-pager "$unit" 2>&1) || true
figure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9][0-9.]*\).*/\1/p' <<<"$report")
if [ -z "$figure" ]; then
  printf 'no exposure figure for %s:\n%s\n' "$unit" "$report" >&2
  exit 1
fi
grep '^- ' <<<"$report" || true
echo "exposure of $(basename "$unit"): $figure (at most $limit)"
awk -v figure="$figure" -v limit="$limit" 'BEGIN { exit !(figure <= limit) }'
