#!/usr/bin/env bash
# What a user's storms cost the daemon, measured on the real process in a sandbox in the Linux
# profile's layout (each user's copy in that user's runtime folder; this user's here), with the
# default 5-second poll and a stand-in tool for the override:
#   - a change storm: files rewritten in the user's copy folder as fast as one process can, for 10
#     seconds; the daemon's CPU time over it (goal: at most 2 % of a core);
#   - a flip storm: the user's copy written and removed in a loop for 60 seconds; the override's
#     switch-ons a second (goal: at most 1) and the daemon's log lines a minute (goal: at most 20);
#   - a single change after a quiet spell: a lease written until the tool records the override
#     going on, both instants read from the same clock (goal: median of 10 at most 5 ms).
# Usage: bench/lid/storm.sh [build folder]   (default build/release, already built)
set -euo pipefail
export LC_ALL=C  # a decimal point in $EPOCHREALTIME and awk's numbers
build="${1:-build/release}"
sandboxed="$build/src/lid/TarnwickLidForTests"

sandbox="$(mktemp -d)"
daemon="" storm=""
trap 'for p in $daemon $storm; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$sandbox"' EXIT

me=$(id -u)
folder="$sandbox/run/$me/tarnwick"
mkdir -p "$folder" "$sandbox/power/AC" "$sandbox/home"
chmod 0700 "$sandbox/run/$me" "$folder"
printf 'POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n' >"$sandbox/power/AC/uevent"
printf '#!/bin/bash\necho "$3 $EPOCHREALTIME" >>"%s/calls"\n' "$sandbox" >"$sandbox/pmset"
chmod 0755 "$sandbox/pmset"

iso() { date -u -d "@$1" +%Y-%m-%dT%H:%M:%SZ; }
lease() {  # a lease ending in an hour, renewed now
  local now
  now=$(date +%s)
  echo "{\"expiresAt\":\"$(iso $((now + 3600)))\",\"heartbeatAt\":\"$(iso "$now")\",\"minimumBatteryPercent\":0,\"requiresPowerAdapter\":false}"
}
verdict() { awk -v value="$1" -v goal="$2" 'BEGIN { print (value <= goal ? "ok" : "OVER GOAL") }'; }
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }

start_daemon() {
  : >"$sandbox/calls"
  "$sandboxed" --profile=linux --daemon --poll-interval=5 --runtime-root="$sandbox/run" \
    --lease-file="$sandbox/none.json" --users-dir="$sandbox/home" --tool="$sandbox/pmset" \
    --power-supplies="$sandbox/power" 2>"$sandbox/log" &
  daemon=$!
  for _ in $(seq 500); do grep -q 'verdict: ' "$sandbox/log" && return 0; sleep 0.01; done
  echo "storm: the daemon gave no verdict" >&2
  exit 1
}
stop_daemon() { kill -TERM "$daemon"; wait "$daemon" || true; daemon=""; }

# The change storm: one process rewriting a file beside the copy as fast as it can.
start_daemon
/usr/bin/python3 -c '
import os, sys
path = sys.argv[1]
while True:
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.write(fd, b"x")
    os.close(fd)
' "$folder/churn" &
storm=$!
sleep 1
before=$(cpu_ns "$daemon") started=$EPOCHREALTIME
sleep 10
used=$(($(cpu_ns "$daemon") - before)) ended=$EPOCHREALTIME
kill -TERM "$storm"; wait "$storm" 2>/dev/null || true; storm=""
stop_daemon
share=$(awk -v ns="$used" -v from="$started" -v to="$ended" \
  'BEGIN { printf "%.2f", ns / 1e9 / (to - from) * 100 }')
echo "daemon CPU under a change storm: $share % of a core (goal 2 %: $(verdict "$share" 2))"

# The flip storm: the copy written whole and removed, over and over.
lease >"$sandbox/lease.json"
start_daemon
lines_before=$(wc -l <"$sandbox/log")
/usr/bin/python3 -c '
import os, sys
source, copy = sys.argv[1], sys.argv[2]
data = open(source, "rb").read()
while True:
    fd = os.open(copy + ".partial", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.write(fd, data)
    os.close(fd)
    os.rename(copy + ".partial", copy)
    os.unlink(copy)
' "$sandbox/lease.json" "$folder/lease.json" &
storm=$!
started=$EPOCHREALTIME
sleep 60
ended=$EPOCHREALTIME
kill -TERM "$storm"; wait "$storm" 2>/dev/null || true; storm=""
ons=$(grep -c '^1 ' "$sandbox/calls" || true)
lines=$(($(wc -l <"$sandbox/log") - lines_before))
stop_daemon
rm -f "$folder/lease.json" "$folder/lease.json.partial"
flips=$(awk -v n="$ons" -v from="$started" -v to="$ended" 'BEGIN { printf "%.2f", n / (to - from) }')
per_minute=$(awk -v n="$lines" -v from="$started" -v to="$ended" \
  'BEGIN { printf "%.1f", n / (to - from) * 60 }')
echo "override switch-ons a second under a flip storm: $flips (goal 1: $(verdict "$flips" 1))"
echo "log lines a minute under a flip storm: $per_minute (goal 20: $(verdict "$per_minute" 20))"

# A single change after a quiet spell: the writer's instant and the tool's, from one clock.
start_daemon
reactions=()
runs=$(wc -l <"$sandbox/calls")
for _ in $(seq 10); do
  sleep 1.5  # quiet: past the spacing of changes and the wait after a switch-off
  lease >"$folder/lease.json.partial"
  written=$EPOCHREALTIME
  mv "$folder/lease.json.partial" "$folder/lease.json"
  for _ in $(seq 2000); do [ "$(wc -l <"$sandbox/calls")" -gt "$runs" ] && break; sleep 0.002; done
  on=$(sed -n "$((runs + 1))p" "$sandbox/calls")
  [ -n "$on" ] || { echo "storm: the override never went on" >&2; exit 1; }
  reactions+=("$(awk -v from="$written" -v to="${on#* }" 'BEGIN { printf "%.2f", (to - from) * 1000 }')")
  rm "$folder/lease.json"
  for _ in $(seq 2000); do [ "$(wc -l <"$sandbox/calls")" -gt $((runs + 1)) ] && break; sleep 0.002; done
  runs=$((runs + 2))
done
stop_daemon
median=$(printf '%s\n' "${reactions[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "a single change to override on, median of 10: $median ms (goal 5 ms: $(verdict "$median" 5))"
