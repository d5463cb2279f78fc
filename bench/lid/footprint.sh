#!/usr/bin/env bash
# The daemon's footprint, measured on the real process in a sandbox in the Linux profile's layout
# with two lease candidates (the fixed lease file and this user's copy in its runtime folder) and
# the login manager's lock on a private bus with the stand-in manager: resident memory after three
# polls with no lock held and with the lock held (goal: at most 4 MiB each), CPU time per poll
# (goal: at most 50 µs), the time from SIGTERM to its exit while it pauses between polls (our goal:
# at most 100 ms; the lock goes on the way out), the same while it polls back to back with the
# user's copy folder flooded with 1,500 planted 64 KiB files under other names (goal: at most
# 100 ms), and the shared libraries of the shipped TarnwickLid (goal: only the C and C++ runtimes
# and libsystemd with what it links).
# Usage: bench/lid/footprint.sh [build folder]   (default build/release, already built)
set -euo pipefail
# shellcheck source=bench/support.sh
source "$(dirname "$0")/../support.sh"
build="${1:-build/release}"
helper="$build/src/lid/TarnwickLid"

make_sandbox
linux_layout
mkdir "$sandbox/power/BAT0"
printf 'POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=80\n' >"$sandbox/power/BAT0/uevent"
start_private_bus
# Both candidates hold the lease, or both an expired one.
leases() {  # $1: the end, from now, in seconds
  local now
  now=$(date +%s)
  for file in "$fixed" "$copy"; do lease $((now + $1)) "$now" 20 | put "$file"; done
}

start_daemon() {  # $1: poll interval, $2: the verdict to reach
  lid_helper --daemon --poll-interval="$1" --report-polls 2>"$sandbox/log"
  daemon=$!
  wait_for 30 grep -q "verdict: $2" "$sandbox/log" || fail "the daemon did not reach $2"
}
stop_daemon() { stop "$daemon"; }

# Resident memory once three polls have passed, letting the machine sleep, then holding the lock.
leases -60
start_daemon 0.2 expired
sleep 1
rss=$(rss_kib "$daemon") peak=$(peak_kib "$daemon")
stop_daemon
echo "resident memory after three polls with no lock held: ${rss} KiB, peak ${peak} KiB" \
  "(goal 4096 KiB: $(verdict "$rss" 4096))"
leases 3600
start_daemon 0.2 keepAwake
sleep 1
rss=$(rss_kib "$daemon") peak=$(peak_kib "$daemon")
stop_daemon
has_lines "$events" inhibit || fail "the daemon did not take the login manager's lock"
echo "resident memory after three polls holding the login manager's lock: ${rss} KiB," \
  "peak ${peak} KiB (goal 4096 KiB: $(verdict "$rss" 4096))"

# CPU time per poll: polls back to back for two seconds, the lock held, the process's CPU time over
# its polls. The best of three runs: the machine's other work only ever adds time.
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
echo "CPU time per poll with two candidates: ${per_poll} µs, best of 3 (over about $polls polls)" \
  "(goal 50 µs: $(verdict "$per_poll" 50))"

# Signal to exit: SIGTERM during the pause between polls until the process has ended, which
# includes closing the lock. The median of five.
# median_exit_ms INTERVAL: the daemon polling every INTERVAL seconds started five times and stopped
# with SIGTERM; the median time from the signal to its exit, in ms.
median_exit_ms() {
  local exits=() signalled
  for _ in 1 2 3 4 5; do
    start_daemon "$1" keepAwake
    signalled=$EPOCHREALTIME
    stop_daemon
    exits+=("$(ms "$signalled" "$EPOCHREALTIME")")
  done
  median "${exits[@]}"
}
exit_ms=$(median_exit_ms 5)
echo "signal to exit while pausing: ${exit_ms} ms, median of 5" \
  "(our goal 100 ms: $(verdict "$exit_ms" 100))"

# Signal to exit while polling back to back with the user's copy folder flooded: 1,500 files of
# 64 KiB of floating-point text under other names beside the copy. The median of five.
awk 'BEGIN { while (length(s) < 65536) s = s "3.14159265358979e+300,"; printf "%s", substr(s, 1, 65536) }' \
  >"$sandbox/planted"
for i in $(seq 1000000 1001499); do cp "$sandbox/planted" "$runtime/tarnwick/$i.json"; done
flood_ms=$(median_exit_ms 0)
echo "signal to exit polling with a flooded copy folder: ${flood_ms} ms, median of 5" \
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
