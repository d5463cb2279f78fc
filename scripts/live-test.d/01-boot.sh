# shellcheck shell=bash
# Live check: boots the container (tried twice) and logs pia in. Sourced by scripts/live-test.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
booted=
for attempt in 1 2; do
  prepare_root
  if boot; then
    booted=yes
    break
  fi
  echo "live-test: boot $attempt failed; the end of the console:" >&2
  tail -n 30 "$work/console" >&2 || true
  stop_container
done
if [ -z "$booted" ]; then
  fail "boot: systemd in the container did not finish starting, twice"
  exit 1
fi
# From here on every check runs, whatever the one before found.
set +e
pass "boot: systemd $(inside systemctl --version | sed -n '1s/^systemd \([0-9]*\).*/\1/p') running as PID 1 in the container (attempt $attempt)"

uid_pia=$(uid_of pia)
uid_ida=$(uid_of ida)
log_in pia
wait_until 30 user_manager_running pia || fail "pia's login: no user manager"
