#!/usr/bin/env bash
# The daemon's footprint, measured on the real process in a sandbox with two lease candidates:
# resident memory after three polls (goal: at most 4 MiB; also with the login manager's lock held on
# a private bus), CPU time per poll (goal: at most 50 µs),
# the time from SIGTERM to its exit while it pauses between polls (our goal: at most 100 ms; the
# override goes off on the way out), the same while it polls back to back a relay directory flooded
# with 1,500 planted 64 KiB files under wrong names (goal: at most 100 ms), and the shared libraries
# of the shipped TarnwickLid (goal: only the C and C++ runtimes and libsystemd with what it links).
# Usage: bench/lid/footprint.sh [build folder]   (default build/release, already built)
set -euo pipefail
export LC_ALL=C  # a decimal point in $EPOCHREALTIME and awk's numbers
build="${1:-build/release}"
helper="$build/src/lid/TarnwickLid"
sandboxed="$build/src/lid/TarnwickLidForTests"

sandbox="$(mktemp -d)"
daemon="" bus="" manager=""
trap 'for p in $daemon $manager $bus; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$sandbox"' EXIT

mkdir -p "$sandbox/relay" "$sandbox/power/AC" "$sandbox/power/BAT0"
printf 'POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n' >"$sandbox/power/AC/uevent"
printf 'POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=80\n' >"$sandbox/power/BAT0/uevent"
printf '#!/bin/sh\nexit 0\n' >"$sandbox/pmset"
chmod 0755 "$sandbox/pmset"
lease="{\"expiresAt\":\"$(date -u -d '+1 hour' +%Y-%m-%dT%H:%M:%SZ)\",\"heartbeatAt\":\"$(date -u -d '+10 minutes' +%Y-%m-%dT%H:%M:%SZ)\",\"minimumBatteryPercent\":20,\"requiresPowerAdapter\":false}"
# The relayed copy bears its owner's name, as the relay agent names it.
for file in "$sandbox/lease.json" "$sandbox/relay/$(id -u).json"; do
  echo "$lease" >"$file"
  chmod 0600 "$file"
done

start_daemon() {  # $1: poll interval, $2: relay directory (default the sandbox's), $3: --logind
  "$sandboxed" --daemon --poll-interval="$1" --report-polls \
    --lease-file="$sandbox/lease.json" --relay-dir="${2:-$sandbox/relay}" --users-dir="$sandbox" \
    --tool="$sandbox/pmset" --power-supplies="$sandbox/power" ${3:+"$3"} 2>"$sandbox/log" &
  daemon=$!
  for _ in $(seq 300); do
    grep -q 'verdict: keepAwake' "$sandbox/log" && return 0
    sleep 0.1
  done
  echo "footprint: the daemon did not reach keepAwake" >&2
  exit 1
}

stop_daemon() {
  kill -TERM "$daemon"
  wait "$daemon" || true
  daemon=""
}

verdict() { awk -v value="$1" -v goal="$2" 'BEGIN { print (value <= goal ? "ok" : "OVER GOAL") }'; }

# Resident memory once three polls have passed.
start_daemon 0.2
sleep 1
rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$daemon/status")
stop_daemon
echo "resident memory after three polls: ${rss_kib} KiB (goal 4096 KiB: $(verdict "$rss_kib" 4096))"

# The same with the login manager's lock held: a private bus with the stand-in manager on it.
printf '%s\n' '<busconfig><type>system</type>' \
  "<listen>unix:path=$sandbox/bus</listen><auth>EXTERNAL</auth>" \
  '<policy context="default"><allow user="*"/><allow own="*"/>' \
  '<allow send_type="method_call"/><allow send_destination="*"/><allow receive_sender="*"/>' \
  '</policy></busconfig>' >"$sandbox/bus.conf"
dbus-daemon --config-file="$sandbox/bus.conf" --nofork --print-address >"$sandbox/address" \
  2>"$sandbox/bus.log" &
bus=$!
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$sandbox/bus"
for _ in $(seq 100); do [ -s "$sandbox/address" ] && break; sleep 0.1; done
/usr/bin/python3 "$(dirname "$0")/../../tests/support/stand-in-logind.py" >"$sandbox/manager" &
manager=$!
for _ in $(seq 100); do grep -qs ready "$sandbox/manager" && break; sleep 0.1; done
start_daemon 0.2 "" --logind
sleep 1
rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$daemon/status")
held=$(grep -c '^inhibit ' "$sandbox/manager" || true)
stop_daemon
kill "$manager" "$bus"
wait "$manager" "$bus" 2>/dev/null || true
manager="" bus=""
unset DBUS_SYSTEM_BUS_ADDRESS
[ "$held" -eq 1 ] || { echo "footprint: the daemon did not take the login manager's lock" >&2; exit 1; }
echo "resident memory after three polls holding the login manager's lock: ${rss_kib} KiB" \
  "(goal 4096 KiB: $(verdict "$rss_kib" 4096))"

# CPU time per poll: polls back to back for two seconds, user and system time from /proc. The best
# of three runs: the machine's other work only ever adds time.
ticks=$(getconf CLK_TCK)
micros() { awk -v t="$1" -v hz="$ticks" -v n="$2" 'BEGIN { printf "%.1f", t / hz / n * 1e6 }'; }
per_poll=""
for _ in 1 2 3; do
  start_daemon 0
  sleep 2
  read -r utime stime < <(awk '{ print $14, $15 }' "/proc/$daemon/stat")
  stop_daemon
  polls=$(sed -n 's/^polls: //p' "$sandbox/log")
  run=$(micros $((utime + stime)) "$polls")
  if [ -z "$per_poll" ] || awk -v a="$run" -v b="$per_poll" 'BEGIN { exit !(a < b) }'; then
    per_poll=$run
    split="user $(micros "$utime" "$polls"), system $(micros "$stime" "$polls") over $polls polls"
  fi
done
echo "CPU time per poll with two candidates: ${per_poll} µs, best of 3 ($split)" \
  "(goal 50 µs: $(verdict "$per_poll" 50))"

# Signal to exit: SIGTERM during the pause between polls until the process has ended, which
# includes running the tool that switches the override off. The median of five.
# median_exit_ms ARGUMENTS…: the daemon started with start_daemon's ARGUMENTS five times and
# stopped with SIGTERM; the median time from the signal to its exit, in ms.
median_exit_ms() {
  local exits=() signalled ended
  for _ in 1 2 3 4 5; do
    start_daemon "$@"
    signalled=$EPOCHREALTIME
    stop_daemon
    ended=$EPOCHREALTIME
    exits+=("$(awk -v from="$signalled" -v to="$ended" \
      'BEGIN { printf "%.1f", (to - from) * 1000 }')")
  done
  printf '%s\n' "${exits[@]}" | sort -n | sed -n 3p
}
exit_ms=$(median_exit_ms 5)
echo "signal to exit while pausing: ${exit_ms} ms, median of 5" \
  "(our goal 100 ms: $(verdict "$exit_ms" 100))"

# Signal to exit while polling a flooded relay directory back to back: 1,500 files of 64 KiB of
# floating-point text under names that are not their owner's, beside the valid copy. The median
# of five.
mkdir "$sandbox/flooded"
cp -p "$sandbox/relay/$(id -u).json" "$sandbox/flooded/"
awk 'BEGIN { while (length(s) < 65536) s = s "3.14159265358979e+300,"; printf "%s", substr(s, 1, 65536) }' \
  >"$sandbox/planted"
for i in $(seq 1000000 1001499); do cp "$sandbox/planted" "$sandbox/flooded/$i.json"; done
flood_ms=$(median_exit_ms 0 "$sandbox/flooded")
echo "signal to exit polling a flooded relay directory: ${flood_ms} ms, median of 5" \
  "(goal 100 ms: $(verdict "$flood_ms" 100))"

# Shared libraries of the shipped program.
echo "shared libraries of TarnwickLid:"
ldd "$helper" | sed 's/^/    /'
# libsystemd (the login manager's inhibitor lock) brings its own: libcap, libgcrypt, libgpg-error,
# liblzma, libzstd and liblz4.
runtimes='linux-vdso|ld-linux|libc\.so|libm\.so|libstdc\+\+|libgcc_s'
systemd='libsystemd\.so|libcap\.so|libgcrypt\.so|libgpg-error\.so|liblzma\.so|libzstd\.so|liblz4\.so'
if ldd "$helper" | grep -vqE "$runtimes|$systemd"; then
  echo "    OVER GOAL: a library beyond the C and C++ runtimes and libsystemd"
else
  echo "    only the C and C++ runtimes and libsystemd: ok"
fi
