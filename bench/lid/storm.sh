#!/usr/bin/env bash
# What a user's storms cost the daemon, measured on the real process in a sandbox in the Linux
# profile's layout (each user's copy in that user's runtime folder; this user's here), with the
# default 5-second poll and the login manager's lock on a private bus with the stand-in manager:
#   - a change storm: files rewritten in the user's copy folder as fast as one process can, for 10
#     seconds; the daemon's CPU time over it (goal: at most 2 % of a core);
#   - a flip storm: the user's copy written and removed in a loop for 60 seconds; the locks taken a
#     second (goal: at most 1) and the daemon's log lines a minute (goal: at most 20);
#   - a single change after a quiet spell: a lease written until the stand-in hands out the lock,
#     both instants read from the same clock (goal: median of 10 at most 5 ms).
# Usage: bench/lid/storm.sh [build folder]   (default build/release, already built)
set -euo pipefail
# shellcheck source=bench/support.sh
source "$(dirname "$0")/../support.sh"
build="${1:-build/release}"

make_sandbox
linux_layout
start_private_bus --wall-clock
folder="$runtime/tarnwick"

start_daemon() {
  lid_helper --daemon --poll-interval=5 2>"$sandbox/log"
  daemon=$!
  wait_for 5 grep -q 'verdict: ' "$sandbox/log" || fail "the daemon gave no verdict"
}
locks() { grep -c '^inhibit ' "$events" || true; }

# The change storm: one process rewriting a file beside the copy as fast as it can.
start_daemon
start /usr/bin/python3 -c '
import os, sys
path = sys.argv[1]
while True:
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.write(fd, b"x")
    os.close(fd)
' "$folder/churn"
storm=$!
sleep 1
before=$(cpu_ns "$daemon") started=$EPOCHREALTIME
sleep 10
used=$(($(cpu_ns "$daemon") - before)) ended=$EPOCHREALTIME
stop "$storm" "$daemon"
share=$(awk -v ns="$used" -v from="$started" -v to="$ended" \
  'BEGIN { printf "%.2f", ns / 1e9 / (to - from) * 100 }')
echo "daemon CPU under a change storm: $share % of a core (goal 2 %: $(verdict "$share" 2))"

# The flip storm: the copy written whole and removed, over and over.
now=$(date +%s)
lease $((now + 3600)) "$now" >"$sandbox/lease.json"
start_daemon
locks_before=$(locks)
lines_before=$(wc -l <"$sandbox/log")
start /usr/bin/python3 -c '
import os, sys
source, copy = sys.argv[1], sys.argv[2]
data = open(source, "rb").read()
while True:
    fd = os.open(copy + ".partial", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.write(fd, data)
    os.close(fd)
    os.rename(copy + ".partial", copy)
    os.unlink(copy)
' "$sandbox/lease.json" "$folder/lease.json"
storm=$!
started=$EPOCHREALTIME
sleep 60
ended=$EPOCHREALTIME
stop "$storm"
ons=$(($(locks) - locks_before))
lines=$(($(wc -l <"$sandbox/log") - lines_before))
stop "$daemon"
rm -f "$folder/lease.json" "$folder/lease.json.partial"
flips=$(awk -v n="$ons" -v from="$started" -v to="$ended" 'BEGIN { printf "%.2f", n / (to - from) }')
per_minute=$(awk -v n="$lines" -v from="$started" -v to="$ended" \
  'BEGIN { printf "%.1f", n / (to - from) * 60 }')
echo "override switch-ons a second under a flip storm: $flips (goal 1: $(verdict "$flips" 1))"
echo "log lines a minute under a flip storm: $per_minute (goal 20: $(verdict "$per_minute" 20))"

# A single change after a quiet spell: the writer's instant and the stand-in's, from one clock.
start_daemon
reactions=()
taken=$(locks)
for _ in $(seq 10); do
  sleep 1.5  # quiet: past the spacing of changes and the wait after a switch-off
  now=$(date +%s)
  lease $((now + 3600)) "$now" >"$folder/lease.json.partial"
  written=$EPOCHREALTIME
  mv "$folder/lease.json.partial" "$folder/lease.json"
  taken=$((taken + 1))
  reactions+=("$(ms "$written" "$(event_at inhibit "$taken")")")
  rm "$folder/lease.json"
  event_at released "$taken" >/dev/null
done
stop "$daemon"
single=$(median "${reactions[@]}")
echo "a single change to override on, median of 10: $single ms (goal 5 ms: $(verdict "$single" 5))"
