# shellcheck shell=bash
# What the checks of scripts/live-test share, sourced by it before them: the container's names and
# people, its boot and stopping, commands inside it, PASS and FAIL lines, waits, logind's locks and
# the fixed lease. Sourcing defines functions and the run's state; scripts/live-test starts the work.
# The runner sets $debs, $daemon, $relay and, before any container, $work.
# shellcheck disable=SC2034,SC2154 # names used by the check groups, and set by the runner
readonly machine=tarnwick-live
readonly lid_lock=sleep:handle-lid-switch
readonly admin=/usr/libexec/tarnwick/tarnwick-lid-admin
# The people inside: one logged in before the helper is switched on, one lingering without a
# login (the companion's user), one logging in while the daemon runs.
readonly people=(pia leo ida)

# The container's cgroups: a tree of its own in each hierarchy nspawn uses, removed afterwards.
readonly cgroup_name=tarnwick-live-$$
cgroups=()
nspawn_pid=
leader=
session_pids=()

stop_container() {
  local pid
  for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  session_pids=()
  if [ -n "$nspawn_pid" ] && kill -0 "$nspawn_pid" 2>/dev/null; then
    # nspawn asks the container's systemd to shut down; a container that will not is killed.
    kill -TERM "$nspawn_pid" 2>/dev/null || true
    local i
    for ((i = 0; i < 150; i++)); do
      kill -0 "$nspawn_pid" 2>/dev/null || break
      sleep 0.2
    done
    kill -KILL "$nspawn_pid" 2>/dev/null || true
    [ -z "$leader" ] || kill -KILL "$leader" 2>/dev/null || true
  fi
  [ -z "$nspawn_pid" ] || wait "$nspawn_pid" 2>/dev/null || true
  nspawn_pid=
  leader=
  umount -R "$work/root" 2>/dev/null || true
}

cleanup() {
  # A second interruption does not cut the cleaning up short.
  trap '' INT TERM
  stop_container
  # This shell leaves the container's cgroups first, so that they can go; the deepest go first.
  local cgroup
  for cgroup in "${cgroups[@]}"; do
    echo $$ >"$(dirname "$cgroup")/cgroup.procs" 2>/dev/null || true
    [ -d "$cgroup" ] && find "$cgroup" -depth -type d -exec rmdir {} + 2>/dev/null
    [ -d "$cgroup" ] && echo "live-test: could not remove the cgroup $cgroup" >&2
  done
  umount -R "$work" 2>/dev/null || true
  rmdir "$work" 2>/dev/null || true
}

failures=0
pass() { echo "PASS  $*"; }
fail() {
  echo "FAIL  $*"
  failures=$((failures + 1))
  # The daemon's last lines, to see what it made of the case.
  inside journalctl --quiet --no-pager -u "$daemon" -n 15 -o short-monotonic 2>/dev/null |
    sed 's/^/      /' || true
}
# check CONDITION-STATUS TEXT: one line, PASS or FAIL.
check() {
  if [ "$1" -eq 0 ]; then pass "$2"; else fail "$2"; fi
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_until SECONDS COMMAND...: runs COMMAND every 20 ms until it succeeds; sets waited_ms.
waited_ms=0
wait_until() {
  local limit=$(($1 * 1000)) start
  shift
  start=$(now_ms)
  while :; do
    waited_ms=$(($(now_ms) - start))
    "$@" && return 0
    [ "$waited_ms" -lt "$limit" ] || return 1
    sleep 0.02
  done
}

# A throw-away root: this machine as it is, with what a fresh boot of it needs.
prepare_root() {
  mountpoint -q "$work" || mount -t tmpfs tmpfs "$work"
  rm -rf "$work/upper" "$work/work"
  mkdir -p "$work/upper" "$work/work" "$work/root"
  local root=$work/root
  mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/work" "$root"
  # A machine of its own: its own id, no policy that stops maintainer scripts from starting
  # services, and none of this machine's own services and timers (apt's daily runs would take
  # dpkg's lock in the middle of a check).
  systemd-id128 new >"$root/etc/machine-id"
  rm -f "$root/usr/sbin/policy-rc.d"
  local link unit
  for link in "$root"/etc/systemd/system/*.wants/*; do
    unit=$(basename "$link")
    case $unit in
      *.timer | *.service) [ -e "$root/etc/systemd/system/$unit" ] || ln -s /dev/null "$root/etc/systemd/system/$unit" ;;
    esac
  done
  for unit in apt-daily.timer apt-daily-upgrade.timer apt-daily.service apt-daily-upgrade.service; do
    ln -sf /dev/null "$root/etc/systemd/system/$unit"
  done
  local person
  for person in "${people[@]}"; do
    chroot "$root" useradd --create-home --shell /bin/bash "$person"
  done
  mkdir -p "$root/root/debs"
  cp "${debs[@]}" "$root/root/debs/"
}
# The packages as the container names them.
inside_debs=()
for deb in "${debs[@]}"; do inside_debs+=("/root/debs/$(basename "$deb")"); done

# Boots the container and waits until its systemd has finished starting up.
boot() {
  systemd-nspawn --quiet --boot --directory="$work/root" --machine="$machine" --register=no \
    --keep-unit --link-journal=no --private-network --console=read-only \
    </dev/null >"$work/console" 2>&1 &
  nspawn_pid=$!
  # The container's PID 1 as this machine numbers it: the child of nspawn that runs systemd (nspawn's
  # own children come and go before it).
  local i
  for ((i = 0; i < 500; i++)); do
    leader=$(ps -o pid=,comm= --ppid "$nspawn_pid" | awk '$2 == "systemd" { print $1; exit }')
    [ -n "$leader" ] && break
    kill -0 "$nspawn_pid" 2>/dev/null || return 1
    sleep 0.02
  done
  [ -n "$leader" ] || return 1
  # Until its manager answers it is "offline"; then --wait waits for the start-up to end.
  local state deadline=$((SECONDS + 120))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$nspawn_pid" 2>/dev/null || return 1
    state=$(timeout 120 nsenter --target "$leader" --all env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      systemctl is-system-running --wait 2>/dev/null)
    case $state in
      running | degraded) return 0 ;;
      offline | initializing | starting | '') sleep 0.2 ;;
      *) return 1 ;;
    esac
  done
  return 1
}

# A command inside the container, as root, with a plain environment.
inside() {
  nsenter --target "$leader" --all env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C TERM=dumb \
    "$@"
}
uid_of() { inside id -u "$1"; }
# user_ctl PERSON ARGUMENTS...: systemctl on that person's user manager.
user_ctl() {
  local person=$1
  shift
  inside systemctl --user --machine="$person@" "$@"
}
# as_person PERSON COMMAND...: a command as that person, with the runtime folder of the session.
as_person() {
  local person=$1 uid
  shift
  uid=$(uid_of "$person")
  inside runuser -u "$person" -- env "XDG_RUNTIME_DIR=/run/user/$uid" \
    "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/$uid/bus" "$@"
}
# log_in PERSON [COMMAND...]: a real login session of that person (PAM, logind) that lasts while
# COMMAND (by default a long sleep) runs; returns at once.
log_in() {
  local person=$1
  shift
  [ $# -gt 0 ] || set -- /bin/sleep 3600
  inside machinectl shell --quiet "$person@.host" "$@" </dev/null >/dev/null 2>&1 &
  session_pids+=($!)
}
user_manager_running() {
  inside systemctl --quiet is-active "user@$(uid_of "$1").service"
}

# The inhibitor locks logind lists, one a line: what, who, mode, uid, pid.
locks() {
  inside busctl --json=short call org.freedesktop.login1 /org/freedesktop/login1 \
    org.freedesktop.login1.Manager ListInhibitors |
    /usr/bin/python3 -c 'import json, sys
for what, who, why, mode, uid, pid in json.load(sys.stdin)["data"][0]:
    print(what, who.replace(" ", "_"), mode, uid, pid, sep="\t")'
}
# has_lock WHAT PID: logind lists a block lock on WHAT held by PID.
has_lock() {
  locks | awk -F'\t' -v what="$1" -v pid="$2" '$1 == what && $3 == "block" && $5 == pid { found = 1 } END { exit !found }'
}
no_lock() { ! locks | awk -F'\t' -v what="$1" '$1 == what { found = 1 } END { exit !found }'; }
daemon_pid() { inside systemctl show --property=MainPID --value "$daemon"; }

# A lease document written at $1 (seconds since the epoch): expiring $2 seconds later, its
# heartbeat $3 seconds old.
lease() {
  printf '{"expiresAt":"%s","heartbeatAt":"%s","minimumBatteryPercent":0,"requiresPowerAdapter":false}' \
    "$(date -u -d "@$(($1 + $2))" +%FT%TZ)" "$(date -u -d "@$(($1 - ${3:-0}))" +%FT%TZ)"
}
# fixed_lease [EXPIRES-IN [HEARTBEAT-AGE]]: the fixed lease written whole (a rename) now, which
# lease_written keeps; removed without arguments.
lease_written=0
fixed_lease() {
  if [ $# -eq 0 ]; then
    inside rm -f /etc/tarnwick/lease.json
  else
    lease_written=$(date +%s)
    lease "$lease_written" "$@" |
      inside sh -c 'cat >/etc/tarnwick/lease.json.new && mv /etc/tarnwick/lease.json.new /etc/tarnwick/lease.json'
  fi
}
