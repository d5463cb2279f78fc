#!/usr/bin/env bash
# The relay agent's footprint, measured on the real process in a sandbox in the Linux profile's
# layout while it copies the app's lease file into the user's runtime folder every 2 seconds and
# hands the lease to the daemon's socket:
# resident memory (goal: at most 4 MiB) and CPU time per pass, from the kernel's nanosecond process
# clock; then its resident memory while 600 connections of its own user each send most of a 60 kB
# frame and hold it (goal: at most 8 MiB).
# Usage: bench/relay/footprint.sh [build folder] [passes]   (default build/release and 5; built)
set -euo pipefail
# shellcheck source=bench/support.sh
source "$(dirname "$0")/../support.sh"
build="${1:-build/release}"
passes="${2:-5}"

make_sandbox
linux_layout
now=$(date +%s)
mkdir -p "$sandbox/app"
lease $((now + 3600)) "$now" 20 >"$sandbox/app/lease.json"

lid_helper --tool=/bin/true --daemon 2>"$sandbox/daemon.log"
relay_agent "$sandbox/app/lease.json"
agent=$!
wait_for 30 grep -q 'relaying the lease from' "$sandbox/relay.log" ||
  fail "the agent did not start"

before=$(cpu_ns "$agent")
sleep "$((passes * 2))"
after=$(cpu_ns "$agent")
rss=$(rss_kib "$agent") peak=$(peak_kib "$agent")

# A flood of connections: 600 clients each send the header of a 60,000-byte frame and 50,000 bytes
# of it, then hold on. The resident memory is read once all are made and have sent.
relay_socket=$(agent_socket)
start perl -MIO::Socket::UNIX -e '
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
' "$relay_socket" 600 "$sandbox/flooded"
flooder=$!
wait_for 30 test -e "$sandbox/flooded" || fail "the connections were not made"
sleep 1
flood_rss_kib=$(rss_kib "$agent")
stop "$flooder" "$agent"

echo "resident memory after $((passes + 1)) passes: ${rss} KiB, peak ${peak} KiB" \
  "(goal 4096 KiB: $(verdict "$rss" 4096))"
awk -v ns=$((after - before)) -v n="$passes" \
  'BEGIN { printf "CPU time per pass copying a lease: %.1f µs (over %d passes)\n", ns / n / 1000, n }'
echo "resident memory under a flood of 600 connections: ${flood_rss_kib} KiB" \
  "(goal 8192 KiB: $(verdict "$flood_rss_kib" 8192))"
