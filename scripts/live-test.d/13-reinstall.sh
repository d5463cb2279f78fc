# shellcheck shell=bash
# Live check: a reinstall restarts the daemon. Sourced by scripts/live-test.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
before=$(daemon_pid)
inside apt-get install --yes --quiet --reinstall "${inside_debs[@]}" >>"$work/apt.log" 2>&1
after=$(daemon_pid)
[ "$after" != "$before" ] && [ "$after" != 0 ] && [ "$(inside systemctl is-active "$daemon")" = active ]
check $? "reinstall: daemon restarted (PID $before, now $after)"
