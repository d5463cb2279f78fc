#!/usr/bin/env bash
# How soon the daemon reacts, measured on the real processes in a sandbox in the Linux profile's
# layout with the default 5-second poll and the login manager's lock on a private bus with the
# stand-in manager: a lease sent by the app's side over the relay agent's socket until the stand-in
# hands out the lock (goal: median at most 50 ms, worst of 20 at most 100 ms); a lease's expiry and
# its heartbeat turning stale until the lock is released (goal: at most 100 ms after the instant,
# worst of 5 each); and the daemon's CPU time in a minute while it holds a lease that the relay
# agent keeps from the app's unchanging lease file, beside the same daemon with plain pauses
# (goal: no more than the twelve polls a minute that plain pauses make).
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

# A lease over the relay socket: the agent writes the copy, the daemon sees it and takes the lock.
relay_agent "$sandbox/none.json"
agent=$!
export XDG_RUNTIME_DIR="$runtime"
wait_for 30 "$send" revoke 2>/dev/null || fail "the relay agent did not answer"
start_daemon
locks=0
sent=()
for _ in $(seq 20); do
  # Quiet first: a switch-on waits a second after a switch-off, and changes right after others
  # wait their spacing.
  sleep 1.1
  now=$(date +%s)
  lease $((now + 3600)) "$now" >"$sandbox/sent.json"
  before=$EPOCHREALTIME
  "$send" relay "$sandbox/sent.json"
  locks=$((locks + 1))
  sent+=("$(ms "$before" "$(event_at inhibit "$locks")")")
  "$send" revoke
  event_at released "$locks" >/dev/null
done
stop "$daemon" "$agent"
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
  local late=() now instant
  for _ in 1 2 3 4 5; do
    sleep 1.1  # past the second a switch-on waits after a switch-off
    now=$(($(date +%s) + 1))
    instant=$((now + 1))
    if [ "$1" = expiry ]; then
      lease "$instant" "$now" | put "$copy"
    else
      # An age of exactly 45 s still passes; the first instant past it turns the verdict.
      lease $((now + 3600)) $((instant - 45)) | put "$copy"
    fi
    locks=$((locks + 1))
    event_at inhibit "$locks" >/dev/null
    late+=("$(ms "$instant" "$(event_at released "$locks")")")
  done
  worst "${late[@]}"
}
start_daemon
expiry=$(deadline_trials expiry)
locks=$((locks + 5))
stop "$daemon"
rm -f "$copy"
start_daemon
stale=$(deadline_trials stale)
locks=$((locks + 5))
stop "$daemon"
echo "lease expiry to override off: ${expiry} ms after the instant, worst of 5" \
  "(goal 100 ms: $(verdict "$expiry" 100))"
echo "heartbeat turning stale to override off: ${stale} ms after the instant, worst of 5" \
  "(goal 100 ms: $(verdict "$stale" 100))"

# Idle with a lease held for a minute: the relay agent follows the app's lease file, which stays as
# it is, and two daemons read the copy it keeps, one watching the lease folders, the other with
# plain pauses (the daemon as it was before it watched anything), side by side over the same 60
# seconds so the machine's other work falls on both alike. CPU time from the kernel's nanosecond
# process clock; polls counted from each daemon's start. No deadline of the lease falls in the
# minute, so the watching daemon's only reasons to poll are its pauses, as the plain one's are.
rm -f "$copy"
mkdir -p "$sandbox/app"
# The heartbeat stands 55 seconds ahead, as far as the profile takes one (up to a minute): it turns
# stale 100 seconds from now, after the minute measured.
now=$(date +%s)
lease $((now + 3600)) $((now + 55)) >"$sandbox/app/lease.json"
relay_agent "$sandbox/app/lease.json"
agent=$!
# The daemons start once the copy is in place, so no change comes after they do.
wait_for 30 test -e "$copy" || fail "the relay agent made no copy"
lid_helper --daemon --poll-interval=5 --report-polls 2>"$sandbox/watching.log"
watching=$!
lid_helper --daemon --poll-interval=5 --report-polls --no-folder-watch 2>"$sandbox/plain.log"
plain=$!
for name in watching plain; do
  wait_for 30 grep -q 'lid override on' "$sandbox/$name.log" || fail "no lease held ($name)"
done
sleep 1
watching_before=$(cpu_ns "$watching") plain_before=$(cpu_ns "$plain")
sleep 60
watching_ns=$(($(cpu_ns "$watching") - watching_before))
plain_ns=$(($(cpu_ns "$plain") - plain_before))
stop "$watching" "$plain" "$agent"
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
