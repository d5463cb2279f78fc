# shellcheck shell=bash
# Live check: the relay's lines in the journal, at their priorities, and in its log file.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
relay_journal() {
  inside journalctl --quiet --no-pager "_UID=$uid_pia" "_SYSTEMD_USER_UNIT=$relay" "$@" -o cat
}
started=$(relay_journal -p info | grep -c '^relay started for uid ' || true)
in_file=$(inside grep -c '^\[.*\] relay started for uid ' "/home/pia/.local/state/tarnwick/relay.log" || true)
[ "$started" -gt 0 ] && [ "$in_file" -gt 0 ]
check $? "relay under systemd: its start in the journal ($started) and in relay.log ($in_file)"
as_person pia mkdir -p /home/pia/.local/share/tarnwick/lease.json
unreadable() { relay_journal -p warning | grep -q '^lease at .* cannot be read'; }
wait_until 10 unreadable
check $? "journalctl -p warning shows the relay's \"lease at … cannot be read\""
as_person pia rmdir /home/pia/.local/share/tarnwick/lease.json
