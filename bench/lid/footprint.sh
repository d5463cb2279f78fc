#!/usr/bin/env bash
# The daemon's footprint, measured on the real process in a sandbox in the Linux profile's layout
# (the fixed lease file, the leases handed over the daemon's socket) with the login manager's lock
# on a private bus with the stand-in manager: resident memory after three polls with no lock held,
# and holding the lock for the lease this user's relay agent hands over (goal: at most 4 MiB each);
# CPU time per poll of the 5-second fallback (the fixed lease file and the power supplies read,
# the lock held; goal: at most 20 µs); the time from SIGTERM to its exit while it pauses between
# polls (our goal: at most 100 ms; the lock goes on the way out); then, while one person holds the
# lock over the socket, 2,000 connections from one user that say nothing: the lock kept, resident
# memory (goal: at most 4 MiB) and SIGTERM to exit (goal: at most 100 ms); and the shared
# libraries of the shipped TarnwickLid (goal: only the C and C++ runtimes and libsystemd with what
# it links).
# Usage: bench/lid/footprint.sh [build folder]   (default build/release, already built)
set -euo pipefail
# shellcheck source=bench/support.sh
source "$(dirname "$0")/../support.sh"
build="${1:-build/release}"
helper="$build/src/lid/TarnwickLid"

make_sandbox
linux_layout
mkdir "$sandbox/power/BAT0" "$sandbox/app"
printf 'POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=80\n' >"$sandbox/power/BAT0/uevent"
start_private_bus
# A lease ending $1 seconds from now, needing 20 % of battery, on standard output.
lease_for() {
  local now
  now=$(date +%s)
  lease $((now + $1)) "$now" 20
}

start_daemon() {  # $1: poll interval, $2: the verdict to reach
  lid_helper --daemon --poll-interval="$1" --report-polls 2>"$sandbox/log"
  daemon=$!
  wait_for 30 grep -q "verdict: $2" "$sandbox/log" || fail "the daemon did not reach $2"
}
stop_daemon() { stop "$daemon"; }

# Resident memory once three polls have passed with no lease anywhere, letting the machine sleep.
start_daemon 0.2 noLease
sleep 1
rss=$(rss_kib "$daemon") peak=$(peak_kib "$daemon")
stop_daemon
echo "resident memory after three polls with no lock held: ${rss} KiB, peak ${peak} KiB" \
  "(goal 4096 KiB: $(verdict "$rss" 4096))"
# Then holding the lock for the lease the relay agent hands over from the app's lease file.
lease_for 3600 | put "$sandbox/app/lease.json"
start_daemon 0.2 noLease
relay_agent "$sandbox/app/lease.json"
agent=$!
wait_for 30 grep -q "lid override on" "$sandbox/log" || fail "the agent's lease took no lock"
sleep 1
rss=$(rss_kib "$daemon") peak=$(peak_kib "$daemon")
stop "$agent"
stop_daemon
has_lines "$events" inhibit || fail "the daemon did not take the login manager's lock"
echo "resident memory after three polls holding the login manager's lock: ${rss} KiB," \
  "peak ${peak} KiB (goal 4096 KiB: $(verdict "$rss" 4096))"

# CPU time per poll of the fallback, the lock held for the fixed lease file: polls back to back
# for two seconds (no pause, so nothing but the poll itself runs), the process's CPU time over its
# polls. The best of three runs: the machine's other work only ever adds time.
lease_for 3600 | put "$fixed"
per_poll=""
for _ in 1 2 3; do
  start_daemon 0 keepAwake
  sleep 2
  used=$(cpu_ns "$daemon")
  stop_daemon
  polls=$(sed -n 's/^polls: //p' "$sandbox/log")
  run=$(awk -v ns="$used" -v n="$polls" 'BEGIN { printf "%.1f", ns / 1000 / n }')
  if [ -z "$per_poll" ] || awk -v a="$run" -v b="$per_poll" 'BEGIN { exit !(a < b) }'; then
    per_poll=$run
  fi
done
echo "CPU time per poll of the fallback, lock held: ${per_poll} µs, best of 3" \
  "(over about $polls polls) (goal 20 µs: $(verdict "$per_poll" 20))"

# Signal to exit: SIGTERM during the pause between polls until the process has ended, which
# includes closing the lock. The median of five.
exits=()
for _ in 1 2 3 4 5; do
  start_daemon 5 keepAwake
  signalled=$EPOCHREALTIME
  stop_daemon
  exits+=("$(ms "$signalled" "$EPOCHREALTIME")")
done
exit_ms=$(median "${exits[@]}")
rm -f "$fixed"
echo "signal to exit while pausing: ${exit_ms} ms, median of 5" \
  "(our goal 100 ms: $(verdict "$exit_ms" 100))"

# 2,000 connections from one user that say nothing, while one person holds the lock over the
# socket: the lock stays, the memory stays bounded and SIGTERM is still served at once. Three
# runs; the largest memory and the median exit.
lease_for 3600 >"$sandbox/held.json"
flood_exits=() flood_rss=() lock_kept=yes
for run in 1 2 3; do
  start_daemon 5 noLease
  taken=$(grep -c '^inhibit' "$events")
  start frames hold "$socket" "$sandbox/held.json" "$sandbox/held"
  holder=$!
  wait_for 10 test -e "$sandbox/held" || fail "the lease was not handed over"
  wait_for 10 grep -q "lid override on" "$sandbox/log" || fail "the handed lease took no lock"
  rm -f "$sandbox/flooded"
  start frames flood "$socket" 2000 "$sandbox/flooded"
  flooder=$!
  wait_for 60 test -e "$sandbox/flooded" || fail "the connections were not made (run $run)"
  flood_rss+=("$(rss_kib "$daemon")")
  grep -q "lid override off" "$sandbox/log" && lock_kept=no
  signalled=$EPOCHREALTIME
  stop_daemon
  flood_exits+=("$(ms "$signalled" "$EPOCHREALTIME")")
  stop "$flooder" "$holder"
  rm -f "$sandbox/held"
  has_lines "$events" inhibit $((taken + 1)) || lock_kept=no
done
flood_rss_kib=$(worst "${flood_rss[@]}")
flood_exit_ms=$(median "${flood_exits[@]}")
echo "lock kept through 2,000 connections from one user: $lock_kept"
echo "resident memory under 2,000 connections from one user: ${flood_rss_kib} KiB, largest of 3" \
  "(goal 4096 KiB: $(verdict "$flood_rss_kib" 4096))"
echo "signal to exit under 2,000 connections from one user: ${flood_exit_ms} ms, median of 3" \
  "(goal 100 ms: $(verdict "$flood_exit_ms" 100))"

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
