# shellcheck shell=bash
# Live checks: a person logging in after the daemon started is seen at once; two people's leases
# handed over the daemon's socket, each its own, and handed again when the daemon restarts.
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

# The socket is everyone's to reach, its folder nobody's to list.
modes=$(inside stat -c '%a %U' /run/tarnwick /run/tarnwick/lid.socket /etc/tarnwick | tr '\n' ' ')
[ "$modes" = "711 root 666 root 700 root " ]
check $? "the daemon's socket and folders: $modes(/run/tarnwick, its socket, /etc/tarnwick)"
shown=$(as_person ida /usr/libexec/tarnwick/TarnwickLid --status)
[ "$shown" = "keeping this computer awake with the lid closed" ]
check $? "status as ida, asked of the daemon: $shown"

# pia's lease beside ida's: ida's ending leaves the lock to pia's.
as_person pia mkdir -p /home/pia/.local/share/tarnwick
lease "$(date +%s)" 3600 | as_person pia sh -c 'cat >/home/pia/.local/share/tarnwick/lease.json'
wait_until 10 inside test -e "/run/user/$uid_pia/tarnwick/lease.json" || true
inside rm -f /home/ida/.local/share/tarnwick/lease.json
sleep 3
has_lock "$lid_lock" "$pid"
check $? "two people: ida's lease gone, the lock stays for pia's"

# A restart: the agents reconnect to the socket at once and hand their leases over again.
inside systemctl restart "$daemon"
restarted=$(daemon_pid)
wait_until 10 has_lock "$lid_lock" "$restarted"
check $? "daemon restarted (PID $restarted): pia's lease handed over again, lock back after ${waited_ms} ms"
pid=$restarted
inside rm -f /home/pia/.local/share/tarnwick/lease.json
wait_until 10 no_lock "$lid_lock"
check $? "pia's lease gone too: lock dropped after ${waited_ms} ms"
