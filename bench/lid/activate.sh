#!/usr/bin/env bash
# The whole chain from a person's command to the lid lock, measured on the real processes in a
# sandbox in the Linux profile's layout: `tarnwick --activate` asks the companion service, which
# hands its lid lease to this user's relay agent, which hands it over the daemon's socket, which
# takes the login manager's lock from the stand-in manager on a private system bus. From the
# command's start to the stand-in's lock, both instants from the wall clock (goal: median of 10
# at most 4 ms).
# Usage: bench/lid/activate.sh [build folder]   (default build/release, already built)
set -euo pipefail
# shellcheck source=bench/support.sh
source "$(dirname "$0")/../support.sh"
build="${1:-build/release}"
tarnwick="$build/src/companion/tarnwick"

make_sandbox
linux_layout
start_private_bus --wall-clock
mkdir -p "$sandbox/proc" "$sandbox/drm/card0-HDMI-A-1" "$sandbox/config/tarnwick"
echo disconnected >"$sandbox/drm/card0-HDMI-A-1/status"
: >"$sandbox/mountinfo"
cat >"$sandbox/config/tarnwick/settings.json" <<'JSON'
{"policy": {"mode": "systemAndDisplay", "preventDiskIdle": false, "stayAwakeWithDisplayOff": false,
            "holdScreensaver": false},
 "batteryRule": {"isEnabled": true, "stopBelowPercent": 10, "stopOnBattery": false},
 "triggers": [], "triggerMatch": "any",
 "keepAwakeWithLidClosed": true, "lease": {"minimumBatteryPercent": 0, "requiresPowerAdapter": false}}
JSON
export XDG_RUNTIME_DIR="$runtime" HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" \
  XDG_STATE_HOME="$sandbox/state" XDG_DATA_HOME="$sandbox/data"
unset DBUS_SESSION_BUS_ADDRESS

lid_helper --daemon --poll-interval=5 2>"$sandbox/daemon.log"
wait_for 30 grep -q 'verdict: ' "$sandbox/daemon.log" || fail "the daemon gave no verdict"
start "$build/src/lid/TarnwickLidForTests" --profile=linux --relay --home="$HOME" \
  --runtime-dir="$runtime" --handover-socket="$socket" 2>"$sandbox/agent.log"
start "$build/src/companion/TarnwickCompanionForTests" --serve --power-supplies="$sandbox/power" \
  --drm="$sandbox/drm" --proc="$sandbox/proc" --mountinfo="$sandbox/mountinfo" \
  2>"$sandbox/service.log"
wait_for 30 grep -q 'serving as' "$sandbox/service.log" || fail "the service did not start"
agent_socket >/dev/null

lid='inhibit "sleep:handle-lid-switch"'
chain=()
for run in $(seq 10); do
  sleep 1.1  # past the second a switch-on waits after a switch-off
  before=$EPOCHREALTIME
  "$tarnwick" --activate --minutes=5 >/dev/null
  chain+=("$(ms "$before" "$(event_at "$lid" "$run")")")
  "$tarnwick" --deactivate >/dev/null
  event_at 'released "Tarnwick Lid"' "$run" >/dev/null
done
median_ms=$(median "${chain[@]}")
echo "tarnwick --activate to the lid lock, median of 10: ${median_ms} ms" \
  "(worst $(worst "${chain[@]}") ms) (goal 4 ms: $(verdict "$median_ms" 4))"
