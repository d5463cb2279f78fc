# shellcheck shell=bash
# Live checks: removal and purge leave nothing of the packages, and a removal during a lid lease
# leaves no desktop setting changed. Sourced by scripts/live-test.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
as_person leo tarnwick --activate --minutes=30 >/dev/null
wait_until 10 holds_idle || true
fixed_lease 3600
wait_until 10 has_lock "$lid_lock" "$after" || true
packages=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Package; done | sort -u | tr '\n' ' ')
# leo's tray indicator, waiting for a tray that never comes (no display here): the removal ends it.
indicator_running() { inside pgrep -u leo -f '^/usr/bin/tarnwick-indicator' >/dev/null; }
if [[ " $packages " == *" tarnwick-indicator "* ]]; then
  as_person leo env QT_QPA_PLATFORM=offscreen /usr/bin/tarnwick-indicator --tray-wait 3600 \
    >/dev/null 2>&1 &
  indicator_started=0
  wait_until 10 indicator_running && indicator_started=1
fi
placed=$(inside sh -c "dpkg -L $packages" | sort -u)
ours='/usr/libexec/tarnwick/|/usr/bin/tarnwick'
leftovers() {
  local processes links held
  processes=$(inside pgrep -a -f "^($ours)" || true)
  held=$(locks | awk -F'\t' -v a="$pid" -v b="$after" -v c="$companion" '$5 == a || $5 == b || $5 == c' || true)
  links=$(inside find /etc/systemd /home /root -lname '*tarnwick*' 2>/dev/null || true)
  [ -z "$processes$held$links" ] && return 0
  printf '%s\n' "$processes" "$held" "$links" | grep -v '^$' | head -n 10 | sed 's/^/      /'
  return 1
}
# shellcheck disable=SC2086
inside apt-get remove --yes --quiet $packages >"$work/apt.log" 2>&1 ||
  fail "apt-get remove: $(tail -n 5 "$work/apt.log")"
sleep 1
units=$(user_ctl leo list-units --all --no-legend --plain 'tarnwick*' | awk '$3 == "active"' | wc -l)
leftovers
status=$?
companion_enabled=$(inside systemctl --global is-enabled tarnwick.socket 2>/dev/null || true)
[ "$status" -eq 0 ] && [ "$units" -eq 0 ] && [ "$companion_enabled" != enabled ]
check $? "apt-get remove: no process, lock or unit link of the packages left, $units companion units active, companion socket ${companion_enabled:-gone} for everyone"
# leo's stand-in power manager's settings, changed for the lid lease in force (the group before):
# the removal stops his companion, which puts them back.
if [ -n "${lxqt_conf:-}" ]; then
  inside cat "$lxqt_conf" 2>/dev/null | cmp -s - "$work/lxqt.conf"
  status=$?
  now_mode=$(inside stat -c '%a %U' "$lxqt_conf" 2>/dev/null)
  [ "$status" -eq 0 ] && [ "$now_mode" = "$lxqt_mode" ] && ! inside test -e "$lid_record"
  check $? "apt-get remove during the lid lease: leo's power manager settings byte for byte as he left them (lid actions $(lid_values), $now_mode), record $(inside test -e "$lid_record" && echo kept || echo gone)"
fi
if [ -n "${pia_conf:-}" ]; then
  inside cat "$pia_conf" 2>/dev/null | cmp -s - "$work/lxqt.conf" && ! inside test -e "$pia_record"
  check $? "apt-get remove: pia's companion ($pia_companion before) started to put back what a killed one left: her settings file as it was, record $(inside test -e "$pia_record" && echo kept || echo gone)"
fi
if [[ " $packages " == *" tarnwick-indicator "* ]]; then
  [ "$indicator_started" = 1 ] && ! indicator_running
  check $? "apt-get remove: leo's running tray indicator (started: $indicator_started) was ended"
fi
# What removal kept of them (their configuration, "rc"): the package without any is gone already.
# shellcheck disable=SC2016,SC2086
kept=$(inside dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' $packages 2>/dev/null |
  awk '$1 == "rc" { print $2 }')
# shellcheck disable=SC2086
[ -z "$kept" ] || inside apt-get purge --yes --quiet $kept >"$work/apt.log" 2>&1 ||
  fail "apt-get purge: $(tail -n 5 "$work/apt.log")"
files=$(for path in $placed; do inside test -e "$path" -a ! -d "$path" && echo "$path"; done || true)
leftovers
status=$?
[ "$status" -eq 0 ] && [ -z "$files" ] && ! inside test -e /etc/tarnwick -o -e /usr/libexec/tarnwick
check $? "apt-get purge: no process, lock, unit link or file of the packages left${files:+ (}${files}${files:+)}"
