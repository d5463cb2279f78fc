#!/usr/bin/env bash
# The companion's footprint, measured on the real processes in a sandbox (power supplies, display
# connectors, no session): the service's resident memory after a few polls and after answering
# commands (goal: at most 12 MiB); its CPU time per minute while idle, from the kernel's nanosecond
# process clock (goal: at most 5 ms), over a whole minute with the default settings (nothing to
# watch: the service rests), and again over a shorter while following a display trigger, which
# reads the connectors and the power supplies at every poll; the time from starting
# `tarnwick --status` to its exit with the answer printed, median of 21 (goal: at most 20 ms); last
# its memory while a session holds the desktop's inhibitors, on a private session bus with the
# stand-in screen saver and power manager (goal: at most 12 MiB).
# Usage: bench/companion/footprint.sh [build folder] [trigger seconds]   (default build/release, 15)
set -euo pipefail
# shellcheck source=bench/support.sh
source "$(dirname "$0")/../support.sh"
build="${1:-build/release}"
idle="${2:-15}"
tarnwick="$build/src/companion/tarnwick"
service_program="$build/src/companion/TarnwickCompanionForTests"

stand_in="$(dirname "$0")/../../tests/support/stand-in-desktop.py"

make_sandbox
mkdir -m 0700 -p "$sandbox/run"
mkdir -p "$sandbox/proc" "$sandbox/power/AC" "$sandbox/drm/card0-HDMI-A-1" "$sandbox/config/tarnwick"
printf 'POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n' >"$sandbox/power/AC/uevent"
echo disconnected >"$sandbox/drm/card0-HDMI-A-1/status"
: >"$sandbox/mountinfo"
# The settings with a display trigger; without the file the defaults (no trigger) apply.
settings() {
  cat <<'JSON'
{"policy": {"mode": "systemAndDisplay", "preventDiskIdle": false, "stayAwakeWithDisplayOff": false,
            "holdScreensaver": false},
 "batteryRule": {"isEnabled": true, "stopBelowPercent": 10, "stopOnBattery": false},
 "triggers": [{"externalDisplayConnected": {}}], "triggerMatch": "any",
 "keepAwakeWithLidClosed": false, "lease": {"minimumBatteryPercent": 10, "requiresPowerAdapter": false}}
JSON
}
export XDG_RUNTIME_DIR="$sandbox/run" HOME="$sandbox" XDG_CONFIG_HOME="$sandbox/config" \
  XDG_STATE_HOME="$sandbox/state" XDG_DATA_HOME="$sandbox/data"
# No system bus: an idle service takes no lock.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$sandbox/no-bus"
# A private session bus with the desktop's screen saver and power manager standing in; the service
# connects to it at its first session only.
cat >"$sandbox/session.conf" <<CONF
<busconfig><type>session</type><listen>unix:path=$sandbox/session-bus</listen>
<auth>EXTERNAL</auth><policy context="default"><allow user="*"/><allow own="*"/>
<allow send_destination="*"/><allow receive_sender="*"/></policy></busconfig>
CONF
start /usr/bin/dbus-daemon --config-file="$sandbox/session.conf" --nofork --print-address \
  >"$sandbox/session.address" 2>"$sandbox/session.log"
wait_for 10 test -s "$sandbox/session.address" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$sandbox/session-bus"
for kind in screensaver power; do
  start /usr/bin/python3 "$stand_in" "$kind" >"$sandbox/$kind.events" 2>"$sandbox/$kind.log"
done

start "$service_program" --serve --power-supplies="$sandbox/power" --drm="$sandbox/drm" \
  --proc="$sandbox/proc" --mountinfo="$sandbox/mountinfo" 2>"$sandbox/service.log"
service=$!
wait_for 30 grep -q 'serving as' "$sandbox/service.log" || fail "the service did not start"

# CPU nanoseconds over $1 seconds, a second after the last change.
idle_ns() {
  sleep 1
  local before
  before=$(cpu_ns "$service")
  sleep "$1"
  echo $(($(cpu_ns "$service") - before))
}
idle_default=$(idle_ns 60)
idle_rss=$(rss_kib "$service")
settings >"$sandbox/config/tarnwick/settings.json"
"$tarnwick" --status >/dev/null # read at once, not after the resting pause
idle_trigger=$(idle_ns "$idle")

# The command as a person runs it: process start to exit, the answer read and printed.
times=()
# Bash's own clock: reading it starts no process.
for _ in $(seq 21); do
  start=${EPOCHREALTIME/[.,]/}
  "$tarnwick" --status >/dev/null
  end=${EPOCHREALTIME/[.,]/}
  times+=($((10#$end - 10#$start)))
done
median_us=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 11p)
busy_rss=$(rss_kib "$service") peak=$(peak_kib "$service")

"$tarnwick" --activate --minutes=5 >/dev/null
wait_for 5 has_lines "$sandbox/power.events" inhibit || echo "footprint: the desktop was not inhibited" >&2
sleep 1
session_rss=$(rss_kib "$service")
"$tarnwick" --deactivate >/dev/null

stop "$service"

echo "resident memory idle: ${idle_rss} KiB (goal 12288 KiB: $(verdict "$idle_rss" 12288))"
echo "resident memory after 21 commands: ${busy_rss} KiB, peak ${peak} KiB (goal 12288 KiB: $(verdict "$busy_rss" 12288))"
echo "resident memory holding the desktop's inhibitors: ${session_rss} KiB (goal 12288 KiB: $(verdict "$session_rss" 12288))"
awk -v ns="$idle_default" \
  'BEGIN { printf "CPU time per minute idle: %.2f ms (over 60 s)\n", ns / 1e6 }'
awk -v ns="$idle_trigger" -v s="$idle" \
  'BEGIN { printf "CPU time per minute following a display trigger: %.2f ms (over %d s)\n", ns * 60 / s / 1e6, s }'
awk -v us="$median_us" 'BEGIN { printf "command answer, median of 21: %.2f ms\n", us / 1000 }'
