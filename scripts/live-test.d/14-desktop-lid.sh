# shellcheck shell=bash
# Live checks: a desktop power manager that acts on the lid (a stand-in for LXQt's: a block lock
# on the lid switch taken in leo's login session under its name, and its settings file) is found
# while leo's lid lease is in force and its lid watcher switched off (the one key LXQt rereads
# while it runs); a SIGKILL of the companion
# mid-lease, and the restart puts the value found back before it sets it again. The removal in
# the next group, the lease still in force, must leave the file as it was, and pia's too, where a
# killed companion of hers left its changes and record.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
uid_leo=$(uid_of leo)
lxqt_conf=/home/leo/.config/lxqt/lxqt-powermanagement.conf
lid_record=/home/leo/.local/state/tarnwick/lid-actions.json
# leo's own values: the lid watcher on (written with spaces), his lid actions, other keys and
# groups around them.
printf '%s\n' '[General]' 'enableBatteryWatcher=true' 'enableLidWatcher = true' 'lidClosedAction=1' \
  'lidClosedAcAction = 0' 'powerLowAction=2' '' '[Idle]' 'idleTime=900' |
  as_person leo sh -c "mkdir -p ${lxqt_conf%/*} && cat >$lxqt_conf"
inside cat "$lxqt_conf" >"$work/lxqt.conf"
lxqt_mode=$(inside stat -c '%a %U' "$lxqt_conf")

# The stand-in, in a login session of leo's. polkit refuses the lock to a session machinectl shell
# opens, which a desktop's session is granted: a rule grants it to leo. polkit rereads its rules
# when they change, so the stand-in tries a few times.
inside sh -c 'cat >/etc/polkit-1/rules.d/50-live-test-stand-in.rules' <<'RULES'
polkit.addRule(function (action, subject) {
  if (action.id == "org.freedesktop.login1.inhibit-handle-lid-switch" && subject.user == "leo")
    return polkit.Result.YES;
});
RULES
inside machinectl shell --quiet leo@.host /bin/sh -c 'for i in 1 2 3 4 5 6 7 8 9 10; do
    /usr/bin/systemd-inhibit --what=handle-lid-switch --who=lxqt-powermanagement \
      --why="stand-in power manager" --mode=block /bin/sleep 3600 && break
    sleep 0.5
  done' </dev/null >"$work/stand-in.log" 2>&1 &
session_pids+=($!)
stand_in_locked() {
  locks | awk -F'\t' -v uid="$uid_leo" \
    '$1 == "handle-lid-switch" && $2 == "lxqt-powermanagement" && $3 == "block" && $4 == uid { found = 1 }
     END { exit !found }'
}
wait_until 15 stand_in_locked
status=$?
check $status "leo's stand-in power manager holds a block lock on the lid switch (${waited_ms} ms)"
[ "$status" -eq 0 ] || tail -n 3 "$work/stand-in.log" | sed 's/^/      /'

# The lid watcher and the lid actions as they are now; "-" for a missing key.
lid_values() {
  inside cat "$lxqt_conf" 2>/dev/null | /usr/bin/python3 -c 'import configparser, sys
ini = configparser.ConfigParser()
ini.optionxform = str
ini.read_string(sys.stdin.read())
keys = ("enableLidWatcher", "lidClosedAction", "lidClosedAcAction")
print(" ".join(ini.get("General", k, fallback="-") for k in keys))'
}
# The values the record keeps as found, in the same order; "-" for none.
recorded() {
  inside cat "$lid_record" 2>/dev/null | /usr/bin/python3 -c 'import json, sys
found = {s["key"].rsplit("|", 1)[1]: s["found"] for s in json.load(sys.stdin)["settings"]}
keys = ("enableLidWatcher", "lidClosedAction", "lidClosedAcAction")
print(" ".join(found.get(k) or "-" for k in keys))' 2>/dev/null
}
# Only the watcher is changed; the record keeps it as found and nothing else.
left_alone() { [ "$(lid_values)" = "false 1 0" ] && [ "$(recorded)" = "true - -" ]; }

as_person leo tarnwick --activate --minutes=30 >/dev/null
wait_until 30 left_alone
status=$?
check $status "lid lease in force: the stand-in's lid watcher and actions are $(lid_values) after ${waited_ms} ms, the record keeps $(recorded) as found"
shown=$(as_person leo tarnwick --status 2>&1 | grep 'acts on the lid')
[[ "$shown" == "LXQt's power management acts on the lid; its lid action is 'do nothing' while the lease holds"* ]]
check $? "status as leo: ${shown:-no line on who acts on the lid}"

# A SIGKILL mid-lease: the record stays, and the restarted companion puts the values back first
# (else the record it makes anew would keep its own values as found) and then sets them again.
companion=$(user_ctl leo show --property=MainPID --value tarnwick.service)
inside kill -KILL "$companion"
restarted_companion() {
  local now
  now=$(user_ctl leo show --property=MainPID --value tarnwick.service)
  [ -n "$now" ] && [ "$now" != 0 ] && [ "$now" != "$companion" ] && companion=$now
}
put_back_at_start() {
  inside journalctl --quiet --no-pager -o cat "_PID=$companion" |
    grep -q 'lid: putting back the lid settings an earlier run changed'
}
killed=$companion
wait_until 20 restarted_companion
status=$?
wait_until 20 put_back_at_start
status=$((status | $?))
wait_until 20 left_alone
status=$((status | $?))
check $status "companion SIGKILLed mid-lease (PID $killed, now $companion): put back at the restart, lid watcher and actions $(lid_values) again, found $(recorded)"

# What a companion killed mid-lease and never started again leaves (leo's changed file and record,
# as pia's), with pia's companion stopped: the removal has to start it to put them back.
user_ctl pia stop tarnwick.service
pia_conf=/home/pia/.config/lxqt/lxqt-powermanagement.conf
pia_record=/home/pia/.local/state/tarnwick/lid-actions.json
inside cat "$lxqt_conf" | as_person pia sh -c "mkdir -p ${pia_conf%/*} && cat >$pia_conf"
inside cat "$lid_record" |
  as_person pia sh -c "umask 077 && mkdir -p ${pia_record%/*} && cat >$pia_record"
pia_companion=$(user_ctl pia is-active tarnwick.service)
