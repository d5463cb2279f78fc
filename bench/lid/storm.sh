#!/usr/bin/env bash
# What a person's storm costs the daemon, measured on the real process in a sandbox in the Linux
# profile's layout (the leases handed over the daemon's socket), with the default 5-second poll
# and the login manager's lock on a private bus with the stand-in manager:
#   - a flip storm: one connection to the daemon's socket sending a lease and "revoke" by turns,
#     half a millisecond apart, for 30 seconds; the locks taken a second (goal: at most 1) and the
#     daemon's log lines a minute (goal: at most 20);
#   - a stream: the same frames back to back as fast as one process sends them, for 10 seconds;
#     the daemon's CPU time as a share of a core (for comparison: the daemon reads what it is
#     sent).
# Usage: bench/lid/storm.sh [build folder] [seconds]   (default build/release and 30; built)
set -euo pipefail
# shellcheck source=bench/support.sh
source "$(dirname "$0")/../support.sh"
build="${1:-build/release}"
seconds="${2:-30}"

make_sandbox
linux_layout
start_private_bus --wall-clock

lid_helper --daemon --poll-interval=5 2>"$sandbox/log"
daemon=$!
wait_for 30 grep -q 'verdict: ' "$sandbox/log" || fail "the daemon gave no verdict"
locks() { grep -c '^inhibit ' "$events" || true; }
now=$(date +%s)
lease $((now + 3600)) "$now" >"$sandbox/lease.json"

# storm GAP SECONDS: a flip storm with GAP seconds between frames; sets $started, $ended, $ons
# (locks taken), $lines (log lines written) and $used (the daemon's CPU nanoseconds).
storm() {
  local locks_before lines_before before flipper
  locks_before=$(locks)
  lines_before=$(wc -l <"$sandbox/log")
  before=$(cpu_ns "$daemon")
  start frames flip "$socket" "$sandbox/lease.json" "$1"
  flipper=$!
  started=$EPOCHREALTIME
  sleep "$2"
  ended=$EPOCHREALTIME
  used=$(($(cpu_ns "$daemon") - before))
  stop "$flipper"
  ons=$(($(locks) - locks_before))
  lines=$(($(wc -l <"$sandbox/log") - lines_before))
}
rate() { awk -v n="$1" -v from="$started" -v to="$ended" -v per="$2" \
  'BEGIN { printf "%.2f", n / (to - from) * per }'; }

storm 0.0005 "$seconds"
flips=$(rate "$ons" 1)
per_minute=$(rate "$lines" 60)
echo "override switch-ons a second under a flip storm: $flips (goal 1: $(verdict "$flips" 1))"
echo "log lines a minute under a flip storm: $per_minute (goal 20: $(verdict "$per_minute" 20))"
echo "daemon CPU under a flip storm: $(rate "$used" 1e-7) % of a core"
sleep 1
storm 0 10
echo "daemon CPU under a stream of frames from one connection: $(rate "$used" 1e-7) % of a core"
stop "$daemon"
