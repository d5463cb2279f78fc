# shellcheck shell=bash
# Live check: the administrator program switches the daemon and pia's relay on.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
inside "$admin" install 2>"$work/admin.err" || fail "tarnwick-lid-admin install: $(cat "$work/admin.err")"
active=$(inside systemctl is-active "$daemon" || true)
relay_active=$(user_ctl pia is-active "$relay" || true)
[ "$active" = active ] && [ "$relay_active" = active ] && [ "$(inside systemctl is-enabled "$daemon")" = enabled ]
check $? "tarnwick-lid-admin install: daemon $active, pia's relay $relay_active"
