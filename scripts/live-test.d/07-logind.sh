# shellcheck shell=bash
# Live check: the lock survives logind's restart; logind stopped, the warning is journalled.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
fixed_lease 3600
inside systemctl restart systemd-logind
wait_until 10 has_lock "$lid_lock" "$pid"
check $? "systemctl restart systemd-logind: the lock is still listed by PID $pid"

# logind unreachable: the daemon's warning reaches the journal at its priority
fixed_lease
wait_until 10 no_lock "$lid_lock" || true
inside systemctl mask --runtime --quiet systemd-logind
inside systemctl stop systemd-logind
fixed_lease 3600
warned() {
  inside journalctl --quiet --no-pager -u "$daemon" -p warning -o cat |
    grep -qx 'could not set the override; is this running as root?'
}
wait_until 15 warned
check $? "journalctl -p warning -u $daemon shows \"could not set the override…\" (logind stopped)"
inside systemctl unmask --runtime --quiet systemd-logind
inside systemctl start systemd-logind
wait_until 15 has_lock "$lid_lock" "$pid"
check $? "logind back: lock retaken by the next poll after ${waited_ms} ms"
stamped=$(inside journalctl --quiet --no-pager -u "$daemon" -o cat | grep -c '^\[' || true)
info=$(inside journalctl --quiet --no-pager -u "$daemon" -p info -o cat | grep -c '^verdict: ' || true)
notice=$(inside journalctl --quiet --no-pager -u "$daemon" -p notice -o cat | grep -c '^verdict: ' || true)
[ "$stamped" -eq 0 ] && [ "$info" -gt 0 ] && [ "$notice" -eq 0 ]
check $? "daemon's journal lines: $stamped with a time stamp of their own, $info verdicts at priority info"
