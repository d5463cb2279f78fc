#!/usr/bin/env bash
# The relay agent's footprint, measured on the real process in a sandbox while it copies a lease
# out of a group container every 2 seconds: resident memory (goal: at most 4 MiB) and CPU time per
# pass, from the kernel's nanosecond run-time counters of all its threads; then its resident memory
# while 600 connections of its own user each send most of a 60 kB frame and hold it (goal: at most
# 8 MiB).
# Usage: bench/relay/footprint.sh [build folder] [passes]   (default build/release and 5; built)
set -euo pipefail
build="${1:-build/release}"
passes="${2:-5}"
sandboxed="$build/src/lid/TarnwickLidForTests"

sandbox="$(mktemp -d)"
agent=""
trap '[ -n "$agent" ] && kill -KILL "$agent" 2>/dev/null; rm -rf "$sandbox"' EXIT

mkdir -p "$sandbox/relay" "$sandbox/home/Library/Group Containers/group.orvu.tarnwick"
mkdir -m 0700 "$sandbox/run"
echo "{\"expiresAt\":\"$(date -u -d '+1 hour' +%Y-%m-%dT%H:%M:%SZ)\",\"heartbeatAt\":\"$(date -u +%Y-%m-%dT%H:%M:%SZ)\",\"minimumBatteryPercent\":20,\"requiresPowerAdapter\":false}" \
  >"$sandbox/home/Library/Group Containers/group.orvu.tarnwick/lease.json"

"$sandboxed" --relay --relay-dir="$sandbox/relay" --home="$sandbox/home" \
  --runtime-dir="$sandbox/run" &
agent=$!
log="$sandbox/home/Library/Logs/TarnwickLid-relay.log"
for _ in $(seq 300); do
  grep -q 'relaying the lease from' "$log" 2>/dev/null && break
  sleep 0.1
done
grep -q 'relaying the lease from' "$log" || { echo "footprint: the agent did not start" >&2; exit 1; }

# Nanoseconds on the CPU so far, over all the agent's threads.
cpu_ns() { cat /proc/"$agent"/task/*/schedstat | awk '{ sum += $1 } END { print sum }'; }

before=$(cpu_ns)
sleep "$((passes * 2))"
after=$(cpu_ns)
rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$agent/status")

# A flood of connections: 600 clients each send the header of a 60,000-byte frame and 50,000 bytes
# of it, then hold on. The resident memory is read once all are made and have sent.
socket=$(ls "$sandbox"/run/*.relay | head -n 1)
perl -MIO::Socket::UNIX -e '
  $SIG{PIPE} = "IGNORE";
  my ($path, $count, $ready) = @ARGV;
  my @held;
  for (1 .. $count) {
    my $client = IO::Socket::UNIX->new(Type => SOCK_STREAM(), Peer => $path) or next;
    syswrite($client, pack("N", 60000) . ("x" x 50000));
    push @held, $client;
  }
  open(my $done, ">", $ready) and close($done);
  sleep 30;
' "$socket" 600 "$sandbox/flooded" &
flooder=$!
for _ in $(seq 300); do
  [ -e "$sandbox/flooded" ] && break
  sleep 0.1
done
sleep 1
flood_rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$agent/status")
kill -KILL "$flooder" 2>/dev/null || true
wait "$flooder" 2>/dev/null || true
[ -e "$sandbox/flooded" ] || { echo "footprint: the connections were not made" >&2; exit 1; }

kill -TERM "$agent"
wait "$agent" 2>/dev/null || true
agent=""

verdict() { awk -v value="$1" -v goal="$2" 'BEGIN { print (value <= goal ? "ok" : "OVER GOAL") }'; }
echo "resident memory after $((passes + 1)) passes: ${rss_kib} KiB (goal 4096 KiB: $(verdict "$rss_kib" 4096))"
awk -v ns=$((after - before)) -v n="$passes" \
  'BEGIN { printf "CPU time per pass copying a lease: %.1f µs (over %d passes)\n", ns / n / 1000, n }'
echo "resident memory under a flood of 600 connections: ${flood_rss_kib} KiB" \
  "(goal 8192 KiB: $(verdict "$flood_rss_kib" 8192))"
