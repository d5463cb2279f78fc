# shellcheck shell=bash
# Live check: the lid lock follows the fixed lease, its expiry and its heartbeat's age.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
fixed_lease 3600
wait_until 10 has_lock "$lid_lock" "$pid"
check $? "lease in /etc/tarnwick: logind lists $lid_lock (block) by the daemon's PID $pid after ${waited_ms} ms"
fixed_lease
wait_until 10 no_lock "$lid_lock"
check $? "lease removed: lock dropped after ${waited_ms} ms"

# lock_then_drop SECONDS: the lock is taken, then dropped within SECONDS; sets dropped_ms, the time
# it was seen gone.
dropped_ms=0
lock_then_drop() {
  wait_until 10 has_lock "$lid_lock" "$pid" && wait_until "$1" no_lock "$lid_lock" &&
    dropped_ms=$(now_ms)
}
fixed_lease 3
lock_then_drop 10
check $? "lease expired: lock taken, then dropped $((dropped_ms - (lease_written + 3) * 1000)) ms after its expiry"

# A heartbeat 43 seconds old goes stale 2 seconds later (older than 45 seconds).
fixed_lease 3600 43
lock_then_drop 10
check $? "stale heartbeat: lock taken, then dropped $((dropped_ms - (lease_written + 2) * 1000)) ms after the heartbeat turned 45 s old"
