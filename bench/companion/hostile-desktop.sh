#!/usr/bin/env bash
# The companion's commands while a program of the session owns the GNOME session's name and answers
# after 8 s, never, or takes and drops the name in a loop: for each, on a private session bus, the
# time of `tarnwick --activate` to its exit (it waits half a second at most for the desktop), then
# the median and the longest of 21 `tarnwick --status` (goal: median at most 20 ms), and the
# longest pause between two heartbeats of the lid lease, rewritten each second (goal: under 2 s).
# Usage: bench/companion/hostile-desktop.sh [build folder]   (default build/release)
set -euo pipefail
# shellcheck source=bench/support.sh
source "$(dirname "$0")/../support.sh"
build="${1:-build/release}"
tarnwick="$build/src/companion/tarnwick"
service_program="$build/src/companion/TarnwickCompanionForTests"
hostile="$(dirname "$0")/../../tests/support/hostile-session-manager.py"

make_sandbox
mkdir -m 0700 -p "$sandbox/run"
mkdir -p "$sandbox/proc" "$sandbox/power/AC" "$sandbox/drm" "$sandbox/config/tarnwick"
printf 'POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n' >"$sandbox/power/AC/uevent"
: >"$sandbox/mountinfo"
cat >"$sandbox/config/tarnwick/settings.json" <<'JSON'
{"policy": {"mode": "systemAndDisplay", "preventDiskIdle": false, "stayAwakeWithDisplayOff": false,
            "holdScreensaver": false},
 "batteryRule": {"isEnabled": false, "stopBelowPercent": 10, "stopOnBattery": false},
 "triggers": [], "triggerMatch": "any",
 "keepAwakeWithLidClosed": true, "lease": {"minimumBatteryPercent": 0, "requiresPowerAdapter": false}}
JSON
export XDG_RUNTIME_DIR="$sandbox/run" HOME="$sandbox" XDG_CONFIG_HOME="$sandbox/config" \
  XDG_STATE_HOME="$sandbox/state" XDG_DATA_HOME="$sandbox/data"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$sandbox/no-bus"
cat >"$sandbox/session.conf" <<CONF
<busconfig><type>session</type><listen>unix:path=$sandbox/session-bus</listen>
<auth>EXTERNAL</auth><policy context="default"><allow user="*"/><allow own="*"/>
<allow send_destination="*"/><allow receive_sender="*"/></policy></busconfig>
CONF
start /usr/bin/dbus-daemon --config-file="$sandbox/session.conf" --nofork --print-address \
  >"$sandbox/session.address" 2>"$sandbox/session.log"
wait_for 10 test -s "$sandbox/session.address" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$sandbox/session-bus"
lease="$sandbox/data/tarnwick/lease.json"

# Microseconds "$@" takes, its output dropped.
timed() {
  local start end
  start=${EPOCHREALTIME/[.,]/}
  "$@" >/dev/null || true
  end=${EPOCHREALTIME/[.,]/}
  echo $((10#$end - 10#$start))
}

for mode in slow silent flapping; do
  start /usr/bin/python3 "$hostile" "$mode" >"$sandbox/$mode.out" 2>"$sandbox/$mode.log"
  owner=$!
  wait_for 10 grep -q ready "$sandbox/$mode.out" || fail "the $mode owner did not start"
  : >"$sandbox/service.log"
  start "$service_program" --serve --power-supplies="$sandbox/power" --drm="$sandbox/drm" \
    --proc="$sandbox/proc" --mountinfo="$sandbox/mountinfo" --poll-interval=0.2 \
    --heartbeat-interval=1 2>"$sandbox/service.log"
  service=$!
  wait_for 30 grep -q 'serving as' "$sandbox/service.log" || fail "the service did not start"

  activate_us=$(timed "$tarnwick" --activate --minutes=5)
  # The lease's heartbeats, sampled every 20 ms in the background while the commands run.
  (
    last="" since=${EPOCHREALTIME/[.,]/} longest=0
    while [ ! -e "$sandbox/stop-sampling" ]; do
      now=$(cat "$lease" 2>/dev/null || true)
      if [ -n "$now" ] && [ "$now" != "$last" ]; then
        t=${EPOCHREALTIME/[.,]/}
        gap=$((10#$t - since))
        [ "$gap" -gt "$longest" ] && longest=$gap
        since=$t last=$now
      fi
      sleep 0.02
    done
    echo "$longest" >"$sandbox/gap"
  ) &
  sampler=$!
  times=()
  for _ in $(seq 21); do
    times+=("$(timed "$tarnwick" --status)")
    sleep 0.3
  done
  touch "$sandbox/stop-sampling"
  wait "$sampler"
  rm -f "$sandbox/stop-sampling"
  median_us=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 11p)
  longest_us=$(printf '%s\n' "${times[@]}" | sort -n | tail -n 1)
  "$tarnwick" --deactivate >/dev/null || true
  stop "$service" "$owner"
  awk -v m="$mode" -v a="$activate_us" -v med="$median_us" -v l="$longest_us" -v g="$(cat "$sandbox/gap")" \
    'BEGIN { printf "%s owner: --activate %.1f ms; --status median %.2f ms, longest %.2f ms (goal 20 ms); longest heartbeat pause %.2f s\n", m, a / 1000, med / 1000, l / 1000, g / 1e6 }'
done
