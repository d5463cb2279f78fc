# shellcheck shell=bash
# Live check: systemd-analyze security of the running daemon. Sourced by scripts/live-test.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
exposure=$(inside systemd-analyze security --no-pager "$daemon" 2>/dev/null |
  sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')
[ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }'
check $? "systemd-analyze security $daemon: ${exposure:-no figure} (at most 2.0)"
