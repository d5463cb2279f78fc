# shellcheck shell=bash
# Live check: a person logging in after the daemon started is seen at once.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
as_person leo tarnwick --deactivate >/dev/null
wait_until 10 no_lock "$lid_lock" || true
as_person ida mkdir -p /home/ida/.local/share/tarnwick
lease "$(date +%s)" 3600 | as_person ida sh -c 'cat >/home/ida/.local/share/tarnwick/lease.json'
copied() { inside test -e "/run/user/$uid_ida/tarnwick/lease.json"; }
log_in ida
wait_until 30 copied
status=$?
wait_until 10 has_lock "$lid_lock" "$pid"
check $(($? | status)) "ida logs in: the daemon takes the lock ${waited_ms} ms after her relay's copy appeared"
inside rm -f /home/ida/.local/share/tarnwick/lease.json
wait_until 10 no_lock "$lid_lock" || true
