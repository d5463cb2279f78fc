# shellcheck shell=bash
# Live check: a lingering person's companion takes its locks and the lid lease.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
fixed_lease
wait_until 10 no_lock "$lid_lock" || true
inside loginctl enable-linger leo
wait_until 30 user_manager_running leo || true
user_ctl leo enable --now --quiet tarnwick.socket tarnwick.service
# The settings in force, with the lid closed too.
as_person leo tarnwick --settings | sed -n '/^{/,$p' |
  sed 's/"keepAwakeWithLidClosed": false/"keepAwakeWithLidClosed": true/' |
  as_person leo sh -c 'mkdir -p /home/leo/.config/tarnwick && cat >/home/leo/.config/tarnwick/settings.json'
user_ctl leo restart tarnwick.service
as_person leo tarnwick --activate --minutes=30 >/dev/null
companion=$(user_ctl leo show --property=MainPID --value tarnwick.service)
companion_locks() { locks | awk -F'\t' -v pid="$companion" '$5 == pid { print $1 }' | sort | tr '\n' ' '; }
holds_idle() { companion_locks | grep -qw idle; }
wait_until 10 holds_idle || true
wait_until 10 has_lock "$lid_lock" "$pid"
status=$?
held=$(companion_locks | sed 's/ $//')
[ "$status" -eq 0 ] && grep -qw idle <<<"$held"
check $? "leo's companion (lingering): holds ${held:-nothing}, and its lease gives the daemon the lid lock"
