# shellcheck shell=bash
# Live check: apt-get install with systemd running places the files and switches nothing on but
# each person's companion socket: enabled for everyone, started for pia, who is logged in.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
status=0
inside apt-get install --yes --quiet --no-install-recommends "${inside_debs[@]}" >"$work/apt.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 20 "$work/apt.log" >&2
  fail "apt-get install: status $status"
  exit 1
fi
enabled=$(inside systemctl is-enabled "$daemon" 2>/dev/null || true)
running=$(inside pgrep -c -f '^/usr/libexec/tarnwick/|^/usr/bin/tarnwick' || true)
relay_enabled=$(inside systemctl --global is-enabled "$relay" 2>/dev/null || true)
companion_enabled=$(inside systemctl --global is-enabled tarnwick.socket 2>/dev/null || true)
companion_pia=$(user_ctl pia is-active tarnwick.socket 2>/dev/null || true)
[ "$enabled" = disabled ] && [ "$relay_enabled" = disabled ] && [ "$running" -eq 0 ] &&
  [ "$companion_enabled" = enabled ] && [ "$companion_pia" = active ]
check $? "install with systemd running: daemon $enabled, relay $relay_enabled, $running processes, companion socket $companion_enabled for everyone and $companion_pia for pia"
