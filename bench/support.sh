# shellcheck shell=bash
# What the shell benchmarks share, sourced by each: a sandbox folder removed at exit with every
# process started for it, waits with a time limit, a process's CPU time, wake-ups and memory,
# leases, the lid helper and this user's relay agent in the Linux profile's layout inside the
# sandbox (the leases handed over the daemon's socket), a small client of those sockets, and a
# private system bus with the stand-in login manager on it. Sourcing defines functions only;
# make_sandbox starts the work.
export LC_ALL=C # a decimal point in $EPOCHREALTIME and awk's numbers

support_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
running=() # processes killed at exit, unless stopped before

# Makes $sandbox, a fresh temporary folder on a tmpfs where there is one (/dev/shm), as the users'
# runtime folders are: writing and syncing a copy there costs what it costs on the real system. At
# exit the processes still running are killed and the folder removed.
make_sandbox() {
  local base="${TMPDIR:-/tmp}"
  [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
  sandbox="$(mktemp -d -p "$base")"
  trap end_sandbox EXIT
}
end_sandbox() {
  local process
  for process in "${running[@]}"; do kill -KILL "$process" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$sandbox"
}

# Prints "<script>: $*" on standard error and exits 1.
fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# Runs "$@" in the background, killed at exit unless stopped; its process id is $!.
start() {
  "$@" &
  running+=($!)
}
# Sends the processes named SIGTERM and waits for them to end.
stop() {
  local process kept=()
  kill -TERM "$@" 2>/dev/null || true
  wait "$@" 2>/dev/null || true
  for process in "${running[@]}"; do
    [[ " $* " == *" $process "* ]] || kept+=("$process")
  done
  running=("${kept[@]}")
}

# The wall clock in microseconds, from bash itself (no process started).
micros_now() { echo "${EPOCHREALTIME/./}"; }
# Runs "$@" every 10 ms until it succeeds; 1 when $1 seconds pass first.
wait_for() {
  local deadline
  deadline=$(($(micros_now) + ${1%.*} * 1000000))
  shift
  until "$@"; do
    [ "$(micros_now)" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}
# Whether file $1 holds at least $3 lines (default 1) that start with $2.
has_lines() { [ "$(grep -c -- "^$2" "$1" 2>/dev/null)" -ge "${3:-1}" ]; }

# Nanoseconds process $1 has spent on a CPU so far, over all its threads, the ended ones included:
# the kernel's process CPU clock.
cpu_ns() {
  /usr/bin/python3 -c 'import sys, time; print(time.clock_gettime_ns((~int(sys.argv[1]) << 3) | 2))' "$1"
}
# How often process $1 has given up its CPU to wait so far, over all its threads (their voluntary
# context switches): each is a wake-up after a wait.
wakeups() {
  cat "/proc/$1"/task/*/status | awk '/^voluntary_ctxt_switches:/ { n += $2 } END { print n }'
}
# Process $1's resident memory now and at its peak, in KiB.
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

# "ok" when $1 <= $2, else "OVER GOAL".
verdict() { awk -v value="$1" -v goal="$2" 'BEGIN { print (value <= goal ? "ok" : "OVER GOAL") }'; }
# The median and the largest of the numbers given.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
worst() { printf '%s\n' "$@" | sort -n | tail -1; }
# Milliseconds from instant $1 to instant $2, both in seconds as $EPOCHREALTIME gives them.
ms() { awk -v from="$1" -v to="$2" 'BEGIN { printf "%.1f", (to - from) * 1000 }'; }

# A lease ending at $1 with its heartbeat at $2 (Unix seconds), needing $3 % of battery (default 0).
lease() {
  local iso='+%Y-%m-%dT%H:%M:%SZ'
  echo "{\"expiresAt\":\"$(date -u -d "@$1" "$iso")\",\"heartbeatAt\":\"$(date -u -d "@$2" "$iso")\",\"minimumBatteryPercent\":${3:-0},\"requiresPowerAdapter\":false}"
}
# Writes the text on standard input whole into file $1 with mode 0600: a rename over the old one.
put() {
  cat >"$1.partial"
  chmod 0600 "$1.partial"
  mv "$1.partial" "$1"
}

# The Linux profile's places in the sandbox: this user's runtime folder "run/<uid>" (the relay
# agent's socket and its copy inside), the daemon's socket "lid.socket", "etc" for the fixed lease
# file, the users folder "home" and the power supplies "power" (the adapter online). Sets $me,
# $runtime (this user's runtime folder), $copy (the copy the relay agent keeps there), $socket
# (the daemon's socket) and $fixed (the fixed lease file).
# shellcheck disable=SC2034 # set for the sourcing script
linux_layout() {
  me=$(id -u)
  runtime="$sandbox/run/$me"
  copy="$runtime/tarnwick/lease.json"
  socket="$sandbox/lid.socket"
  fixed="$sandbox/etc/lease.json"
  mkdir -p "$sandbox/etc" "$sandbox/home" "$sandbox/power/AC" "$runtime"
  chmod 0700 "$runtime"
  printf 'POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n' >"$sandbox/power/AC/uevent"
}
# shellcheck disable=SC2154 # $build is the sourcing script's
# The helper program of build $build in the Linux profile on the sandbox's places (linux_layout),
# taking the leases handed over its socket $socket from this user, and switching the override
# with the login manager's lock; further options and the mode follow.
lid_helper() {
  start "$build/src/lid/TarnwickLidForTests" --profile=linux --lease-file="$fixed" \
    --handover-socket="$socket" --trusted-owners="$me-$me" --users-dir="$sandbox/home" \
    --power-supplies="$sandbox/power" "$@"
}
# The relay agent of this user in the Linux profile, handing its lease to the daemon's socket
# $socket, its log at "$sandbox/relay.log"; the app's lease file is $1.
relay_agent() {
  start "$build/src/lid/TarnwickLidForTests" --profile=linux --relay --home="$sandbox/home" \
    --runtime-dir="$runtime" --handover-socket="$socket" --relay-log="$sandbox/relay.log" \
    --container-lease="$1"
}
# The relay agent's socket in $runtime, once it is there (up to 30 seconds).
agent_socket() {
  wait_for 30 compgen -G "$runtime/*.relay" >/dev/null || fail "the relay agent made no socket"
  compgen -G "$runtime/*.relay" | head -n 1
}

# A client of the daemon's socket or the relay agent's, speaking their frames (a 4-byte big-endian
# length, a 1-byte selector length, the selector, the payload):
#   frames once SOCKET LEASE-FILE        connects, sends "relay:" with the file's bytes and ends;
#                                        prints the wall-clock instant just before the send
#   frames hold SOCKET LEASE-FILE READY  the same, then holds the connection (a person's agent);
#                                        creates file READY once sent
#   frames flip SOCKET LEASE-FILE [GAP]  one connection sending the lease and "revoke" by turns,
#                                        GAP seconds apart (default 0: as fast as it can)
#   frames flood SOCKET COUNT READY      COUNT connections that say nothing, held; creates file
#                                        READY once all are made
# In a subshell (as start runs it) the program takes the subshell's place, so that the process id
# start notes is the client's own and stopping it ends the client.
frames() {
  local program='
import socket, struct, sys, time

def frame(selector, payload=b""):
    body = bytes([len(selector)]) + selector + payload
    return struct.pack(">I", len(body)) + body

def connected(path):
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.connect(path)
    return client

def ready(path):
    open(path, "w").close()

mode, path = sys.argv[1], sys.argv[2]
if mode in ("once", "hold", "flip"):
    lease = frame(b"relay:", open(sys.argv[3], "rb").read())
if mode == "once":
    client = connected(path)
    instant = time.time()
    client.sendall(lease)
    client.close()
    print("%.6f" % instant, flush=True)
elif mode == "hold":
    client = connected(path)
    client.sendall(lease)
    ready(sys.argv[4])
    while True:
        time.sleep(3600)
elif mode == "flip":
    client = connected(path)
    gap = float(sys.argv[4]) if len(sys.argv) > 4 else 0
    revoke = frame(b"revoke")
    both = lease + revoke
    while True:
        if gap:
            client.sendall(lease)
            time.sleep(gap)
            client.sendall(revoke)
            time.sleep(gap)
        else:
            client.sendall(both)
elif mode == "flood":
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    held = []
    for _ in range(int(sys.argv[3])):
        try:
            held.append(connected(path))
        except OSError:
            pass
    ready(sys.argv[4])
    while True:
        time.sleep(3600)
'
  if [ "$BASHPID" != "$$" ]; then
    exec /usr/bin/python3 -c "$program" "$@"
  fi
  /usr/bin/python3 -c "$program" "$@"
}

# A private system bus in "$sandbox/bus" with the stand-in login manager on it, started with the
# options given (see tests/support/stand-in-logind.py); DBUS_SYSTEM_BUS_ADDRESS names it. Sets
# $events, the stand-in's lines, and $bus_processes, the bus's and the stand-in's process ids.
start_private_bus() {
  local folder="$sandbox/bus"
  mkdir -p "$folder"
  events="$folder/events"
  start dbus-daemon --config-file="$support_root/tests/support/private-bus.conf" \
    --address="unix:path=$folder/socket" --nofork --print-address >"$folder/address" \
    2>"$folder/bus.log"
  bus_processes=$!
  wait_for 10 test -s "$folder/address" || fail "the private bus did not start: $(cat "$folder/bus.log")"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$folder/socket"
  start /usr/bin/python3 "$support_root/tests/support/stand-in-logind.py" "$@" >"$events" \
    2>"$folder/manager.log"
  bus_processes+=" $!"
  wait_for 10 has_lines "$events" ready ||
    fail "the stand-in login manager did not start: $(cat "$folder/manager.log")"
}
# The instant that ends the stand-in's line number $2 (from 1) of those starting with $1 ("inhibit",
# "released"), waiting for it up to 10 seconds.
event_at() {
  wait_for 10 has_lines "$events" "$1" "$2" || fail "no \"$1\" line number $2 from the login manager"
  grep -- "^$1" "$events" | sed -n "${2}p" | awk '{ print $NF }'
}
