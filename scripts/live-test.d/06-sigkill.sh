# shellcheck shell=bash
# Live check: SIGKILL drops the daemon's lock, and the restarted daemon retakes it.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
fixed_lease 3600
status=1
if wait_until 10 has_lock "$lid_lock" "$pid" && [ "$pid" -gt 1 ]; then
  inside kill -KILL "$pid"
  wait_until 10 no_lock "$lid_lock"
  status=$?
fi
check $status "SIGKILL: lock dropped after ${waited_ms} ms"
restarted() {
  local now
  now=$(daemon_pid)
  [ "$now" != 0 ] && [ "$now" != "$pid" ] && has_lock "$lid_lock" "$now"
}
wait_until 30 restarted
check $? "restart after SIGKILL: lock retaken by PID $(daemon_pid) after ${waited_ms} ms"
pid=$(daemon_pid)
