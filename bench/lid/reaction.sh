#!/usr/bin/env bash
# How soon the daemon reacts, measured on the real processes in a sandbox with the default 5-second
# poll: a lease sent by the app's side over the relay agent's socket until the stand-in tool records
# the override going on (goal: median at most 50 ms, worst of 20 at most 100 ms); a lease's expiry
# and its heartbeat turning stale until the override goes off (goal: at most 100 ms after the
# instant, worst of 5 each); and the daemon's CPU time in a minute while it holds a lease that the
# relay agent keeps from the app's unchanging lease file, beside the same daemon with plain pauses
# (goal: no more than the twelve polls a minute that plain pauses make).
# Usage: bench/lid/reaction.sh [build folder]   (default build/release, already built)
set -euo pipefail
export LC_ALL=C  # a decimal point in $EPOCHREALTIME and awk's numbers
build="${1:-build/release}"
sandboxed="$build/src/lid/TarnwickLidForTests"
send="$build/src/relay/TarnwickRelaySend"

sandbox="$(mktemp -d)"
daemon="" agent=""
trap 'for p in $daemon $agent; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$sandbox"' EXIT

mkdir -p "$sandbox/etc" "$sandbox/relay" "$sandbox/power/AC" "$sandbox/home"
mkdir -m 0700 "$sandbox/run"
printf 'POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n' >"$sandbox/power/AC/uevent"
# The stand-in tool records the state asked for and the instant it ran.
printf '#!/bin/bash\necho "$3 $EPOCHREALTIME" >>"%s/calls"\n' "$sandbox" >"$sandbox/pmset"
chmod 0755 "$sandbox/pmset"
copy="$sandbox/relay/$(id -u).json"

iso() { date -u -d "@$1" +%Y-%m-%dT%H:%M:%SZ; }
lease() {  # $1: expiresAt, $2: heartbeatAt, as Unix seconds
  echo "{\"expiresAt\":\"$(iso "$1")\",\"heartbeatAt\":\"$(iso "$2")\",\"minimumBatteryPercent\":0,\"requiresPowerAdapter\":false}"
}
# The instant of the tool's run number $1 (counted from 1), waiting for it up to 10 seconds.
run_at() {
  for _ in $(seq 2000); do
    local line
    line=$(sed -n "${1}p" "$sandbox/calls" 2>/dev/null)
    [ -n "$line" ] && { echo "${line#* }"; return 0; }
    sleep 0.005
  done
  echo "reaction: the tool's run $1 never came" >&2
  exit 1
}
ms() { awk -v from="$1" -v to="$2" 'BEGIN { printf "%.1f", (to - from) * 1000 }'; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
worst() { printf '%s\n' "$@" | sort -n | tail -1; }
verdict() { awk -v value="$1" -v goal="$2" 'BEGIN { print (value <= goal ? "ok" : "OVER GOAL") }'; }

start_daemon() {
  : >"$sandbox/calls"
  "$sandboxed" --daemon --poll-interval=5 --report-polls --lease-file="$sandbox/etc/lease.json" \
    --relay-dir="$sandbox/relay" --users-dir="$sandbox" --tool="$sandbox/pmset" \
    --power-supplies="$sandbox/power" 2>"$sandbox/log" &
  daemon=$!
  run_at 1 >/dev/null  # the switch-off at start
  for _ in $(seq 300); do grep -q 'verdict: ' "$sandbox/log" && return 0; sleep 0.01; done
}
stop_daemon() { kill -TERM "$daemon"; wait "$daemon" || true; daemon=""; }

# A lease over the relay socket: the agent writes the copy, the daemon sees it and switches on.
"$sandboxed" --relay --relay-dir="$sandbox/relay" --home="$sandbox/home" \
  --runtime-dir="$sandbox/run" --container-lease="$sandbox/none.json" &
agent=$!
export XDG_RUNTIME_DIR="$sandbox/run"
for _ in $(seq 300); do "$send" revoke 2>/dev/null && break; sleep 0.01; done
start_daemon
runs=1
sent=()
for _ in $(seq 20); do
  # Quiet first: a switch-on waits a second after a switch-off, and changes right after others
  # wait their spacing.
  sleep 1.1
  now=$(date +%s)
  lease $((now + 3600)) "$now" >"$sandbox/sent.json"
  before=$EPOCHREALTIME
  "$send" relay "$sandbox/sent.json"
  on=$(run_at $((runs + 1)))
  sent+=("$(ms "$before" "$on")")
  "$send" revoke
  run_at $((runs + 2)) >/dev/null
  runs=$((runs + 2))
done
stop_daemon
kill -TERM "$agent"; wait "$agent" 2>/dev/null || true; agent=""
unset XDG_RUNTIME_DIR
sent_median=$(median "${sent[@]}")
sent_worst=$(worst "${sent[@]}")
echo "lease sent to override on, median of 20: ${sent_median} ms" \
  "(goal 50 ms: $(verdict "$sent_median" 50))"
echo "lease sent to override on, worst of 20: ${sent_worst} ms" \
  "(goal 100 ms: $(verdict "$sent_worst" 100))"

# Deadlines: a copy whose expiry, or whose heartbeat's 45-second limit, is a second or two away.
# The file holds whole seconds, so each instant is known exactly.
deadline_trials() {  # $1: expiry or stale
  local late=() runs=1
  for _ in 1 2 3 4 5; do
    sleep 1.1  # past the second a switch-on waits after a switch-off
    local now instant
    now=$(($(date +%s) + 1))
    if [ "$1" = expiry ]; then
      instant=$((now + 1))
      lease "$instant" "$now" >"$copy.partial"
    else
      # An age of exactly 45 s still passes; the first instant past it turns the verdict.
      instant=$((now + 1))
      lease $((now + 3600)) $((instant - 45)) >"$copy.partial"
    fi
    chmod 0600 "$copy.partial"
    mv "$copy.partial" "$copy"
    run_at $((runs + 1)) >/dev/null
    late+=("$(ms "$instant" "$(run_at $((runs + 2)))")")
    runs=$((runs + 2))
  done
  worst "${late[@]}"
}
start_daemon
expiry=$(deadline_trials expiry)
stop_daemon
rm -f "$copy"
start_daemon
stale=$(deadline_trials stale)
stop_daemon
echo "lease expiry to override off: ${expiry} ms after the instant, worst of 5" \
  "(goal 100 ms: $(verdict "$expiry" 100))"
echo "heartbeat turning stale to override off: ${stale} ms after the instant, worst of 5" \
  "(goal 100 ms: $(verdict "$stale" 100))"

# Idle with a lease held for a minute: the relay agent follows the app's lease file, which stays as
# it is, and two daemons read the copy it keeps, one watching the lease folders, the other with
# plain pauses (the daemon as it was before it watched anything), side by side over the same 60
# seconds so the machine's other work falls on both alike. CPU time from the kernel's nanosecond
# run-time counter; polls counted from each daemon's start. No deadline of the lease falls in the
# minute, so the watching daemon's only reasons to poll are its pauses, as the plain one's are.
rm -f "$copy"
mkdir -p "$sandbox/app"
now=$(date +%s)
lease $((now + 3600)) $((now + 600)) >"$sandbox/app/lease.json"
"$sandboxed" --relay --relay-dir="$sandbox/relay" --home="$sandbox/home" \
  --runtime-dir="$sandbox/run" --container-lease="$sandbox/app/lease.json" &
agent=$!
# The daemons start once the copy is in place, so no change comes after they do.
for _ in $(seq 300); do [ -e "$copy" ] && break; sleep 0.01; done
idle_daemons=()
for name in watching plain; do
  "$sandboxed" --daemon --poll-interval=5 --report-polls --lease-file="$sandbox/etc/lease.json" \
    --relay-dir="$sandbox/relay" --users-dir="$sandbox" --tool="$sandbox/pmset" \
    --power-supplies="$sandbox/power" $([ "$name" = plain ] && echo --no-folder-watch) \
    2>"$sandbox/$name.log" &
  idle_daemons+=($!)
  daemon="$daemon $!"
done
for name in watching plain; do
  for _ in $(seq 1000); do grep -q 'lid override on' "$sandbox/$name.log" && break; sleep 0.01; done
  grep -q 'lid override on' "$sandbox/$name.log" || { echo "reaction: no lease held" >&2; exit 1; }
done
sleep 1
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
watching_before=$(cpu_ns "${idle_daemons[0]}") plain_before=$(cpu_ns "${idle_daemons[1]}")
sleep 60
watching_ns=$(($(cpu_ns "${idle_daemons[0]}") - watching_before))
plain_ns=$(($(cpu_ns "${idle_daemons[1]}") - plain_before))
kill -TERM "${idle_daemons[@]}"
wait "${idle_daemons[@]}" || true
daemon=""
kill -TERM "$agent"; wait "$agent" 2>/dev/null || true; agent=""
polls() { sed -n 's/^polls: //p' "$sandbox/$1.log"; }
micros() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1000 }'; }
echo "CPU time per idle minute holding a lease, plain pauses: $(micros "$plain_ns") µs"
echo "CPU time per idle minute holding a lease: $(micros "$watching_ns") µs" \
  "(goal: no more than plain pauses', within a fifth for noise:" \
  "$(verdict "$watching_ns" "$((plain_ns * 6 / 5))"))"
# Both ran as long; the watching one's first pause ends at once, as the folders are first watched.
echo "polls in the idle minute's run, plain pauses: $(polls plain)"
echo "polls in the idle minute's run, watching: $(polls watching)" \
  "(goal: the plain one's and the first look at the folders:" \
  "$(verdict "$(polls watching)" $(($(polls plain) + 1))))"
