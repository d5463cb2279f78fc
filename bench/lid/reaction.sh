#!/usr/bin/env bash
# How soon the daemon reacts, measured on the real processes in a sandbox in the Linux profile's
# layout (the leases handed over the daemon's socket by this user's relay agent) with the default
# 5-second poll and the login manager's lock on a private bus with the stand-in manager:
#   - a lease sent to the relay agent's socket until the stand-in hands out the lock, both instants
#     from the wall clock (goal: median of 20 at most 1 ms);
#   - a lease's expiry and its heartbeat turning stale until the lock is released (goal: at most
#     100 ms after the instant, worst of 5 each);
#   - the daemon idle for a minute holding the lease the agent keeps from the app's unchanging
#     lease file, the agent connected: its wake-ups (goal: at most 13, the twelve pauses of 5
#     seconds and one more), its polls and its CPU time.
# Usage: bench/lid/reaction.sh [build folder]   (default build/release, already built)
set -euo pipefail
# shellcheck source=bench/support.sh
source "$(dirname "$0")/../support.sh"
build="${1:-build/release}"
send="$build/src/relay/TarnwickRelaySend"

make_sandbox
linux_layout
start_private_bus --wall-clock

start_daemon() {
  lid_helper --daemon --poll-interval=5 --report-polls 2>"$sandbox/log"
  daemon=$!
  wait_for 30 grep -q 'verdict: ' "$sandbox/log" || fail "the daemon gave no verdict"
}

# A lease sent to the relay agent's socket: the agent keeps its copy and hands the lease to the
# daemon, which takes the lock. The sender notes the instant just before its bytes go.
start_daemon
relay_agent "$sandbox/none.json"
agent=$!
relay_socket=$(agent_socket)
export XDG_RUNTIME_DIR="$runtime"
wait_for 30 "$send" revoke 2>/dev/null || fail "the relay agent did not answer"
locks=0
sent=()
for _ in $(seq 20); do
  # Quiet first: a switch-on waits a second after a switch-off, and changes right after others
  # wait their spacing.
  sleep 1.1
  now=$(date +%s)
  lease $((now + 3600)) "$now" >"$sandbox/sent.json"
  before=$(frames once "$relay_socket" "$sandbox/sent.json")
  locks=$((locks + 1))
  sent+=("$(ms "$before" "$(event_at inhibit "$locks")")")
  "$send" revoke
  event_at released "$locks" >/dev/null
done
sent_median=$(median "${sent[@]}")
sent_worst=$(worst "${sent[@]}")
echo "relayed lease to the lock, median of 20: ${sent_median} ms (worst ${sent_worst} ms)" \
  "(goal 1 ms: $(verdict "$sent_median" 1))"

# Deadlines: a lease whose expiry, or whose heartbeat's 45-second limit, is a second or two away,
# sent to the agent. The lease holds whole seconds, so each instant is known exactly.
deadline_trials() {  # $1: expiry or stale
  local late=() now instant
  for _ in 1 2 3 4 5; do
    sleep 1.1  # past the second a switch-on waits after a switch-off
    now=$(($(date +%s) + 1))
    instant=$((now + 1))
    if [ "$1" = expiry ]; then
      lease "$instant" "$now" >"$sandbox/sent.json"
    else
      # An age of exactly 45 s still passes; the first instant past it turns the verdict.
      lease $((now + 3600)) $((instant - 45)) >"$sandbox/sent.json"
    fi
    frames once "$relay_socket" "$sandbox/sent.json" >/dev/null
    locks=$((locks + 1))
    event_at inhibit "$locks" >/dev/null
    late+=("$(ms "$instant" "$(event_at released "$locks")")")
  done
  worst "${late[@]}"
}
expiry=$(deadline_trials expiry)
locks=$((locks + 5))
stale=$(deadline_trials stale)
locks=$((locks + 5))
"$send" revoke
stop "$daemon" "$agent"
unset XDG_RUNTIME_DIR
echo "lease expiry to override off: ${expiry} ms after the instant, worst of 5" \
  "(goal 100 ms: $(verdict "$expiry" 100))"
echo "heartbeat turning stale to override off: ${stale} ms after the instant, worst of 5" \
  "(goal 100 ms: $(verdict "$stale" 100))"

# Idle with a lease held for a minute: the relay agent follows the app's lease file, which stays
# as it is, and keeps its connection to the daemon. The heartbeat stands 55 seconds ahead, as far
# as the profile takes one (up to a minute): it turns stale 100 seconds from now, after the minute
# measured, so no deadline of the lease falls in it and the daemon's only reasons to wake are its
# pauses' ends.
mkdir -p "$sandbox/app"
now=$(date +%s)
lease $((now + 3600)) $((now + 55)) >"$sandbox/app/lease.json"
start_daemon
relay_agent "$sandbox/app/lease.json"
agent=$!
wait_for 30 grep -q 'lid override on' "$sandbox/log" || fail "no lease held"
sleep 1
woken=$(wakeups "$daemon") used=$(cpu_ns "$daemon")
sleep 60
woken=$(($(wakeups "$daemon") - woken)) used=$(($(cpu_ns "$daemon") - used))
grep -q 'lid override off' "$sandbox/log" && fail "the lease was let go in the idle minute"
stop "$daemon" "$agent"
echo "daemon wake-ups in an idle minute, an agent connected: $woken" \
  "(goal 13: $(verdict "$woken" 13))"
echo "daemon polls in that run: $(sed -n 's/^polls: //p' "$sandbox/log")"
awk -v ns="$used" 'BEGIN { printf "daemon CPU time in that minute: %.1f µs\n", ns / 1000 }'
