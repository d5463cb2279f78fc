#!/usr/bin/env bash
# The tray indicator's footprint, on the real processes in a headless desktop of their own: an X
# server (Xvfb), a private session bus, xfce4-panel's status tray (a real StatusNotifierWatcher and
# host, with the xfconf settings daemon it reads) and the companion service in a sandbox, with the
# stand-in login manager on a private system bus. Measures the indicator's resident memory once its
# item is in the tray (goal: at most 40 MiB); its CPU time per minute idle, following the service
# (goal: at most 5 ms); and the time from a command given to `tarnwick` to the indicator holding the
# state it caused, pushed by the service, median of 21 (goal: at most 50 ms; the command's own
# start and answer included).
# Usage: bench/indicator/footprint.sh [build folder] [idle seconds]   (default build/release, 30)
set -euo pipefail
# shellcheck source=bench/support.sh
source "$(dirname "$0")/../support.sh"
build="${1:-build/release}"
idle="${2:-30}"
tarnwick="$build/src/companion/tarnwick"
service_program="$build/src/companion/TarnwickCompanionForTests"
indicator="$build/src/indicator/tarnwick-indicator"
settings_daemon=$(dpkg -L xfconf | grep '/xfconfd$' | head -1)
for program in /usr/bin/Xvfb /usr/bin/xfce4-panel "$settings_daemon" "$indicator"; do
  [ -x "$program" ] || fail "$program is missing (scripts/setup installs the desktop's packages)"
done

make_sandbox
mkdir -m 0700 -p "$sandbox/run"
mkdir -p "$sandbox/proc" "$sandbox/power/AC" "$sandbox/drm" "$sandbox/config/tarnwick" \
  "$sandbox/services" "$sandbox/config/xfce4/xfconf/xfce-perchannel-xml"
printf 'POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n' >"$sandbox/power/AC/uevent"
: >"$sandbox/mountinfo"
export XDG_RUNTIME_DIR="$sandbox/run" HOME="$sandbox" XDG_CONFIG_HOME="$sandbox/config" \
  XDG_STATE_HOME="$sandbox/state" XDG_DATA_HOME="$sandbox/data" XDG_CACHE_HOME="$sandbox/cache"

start_private_bus

# The X server picks a free display and names it on its standard output.
start /usr/bin/Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$sandbox/display" \
  2>"$sandbox/xvfb.log"
wait_for 10 test -s "$sandbox/display" || fail "Xvfb did not start: $(cat "$sandbox/xvfb.log")"
export DISPLAY=":$(head -1 "$sandbox/display")"

# The session bus starts only the panel's settings daemon, in the sandbox's folders.
cat >"$sandbox/services/org.xfce.Xfconf.service" <<SERVICE
[D-BUS Service]
Name=org.xfce.Xfconf
Exec=/usr/bin/env XDG_CONFIG_HOME=$sandbox/config HOME=$sandbox $settings_daemon
SERVICE
cat >"$sandbox/session.conf" <<CONF
<busconfig><type>session</type><listen>unix:path=$sandbox/session-bus</listen>
<auth>EXTERNAL</auth><servicedir>$sandbox/services</servicedir>
<policy context="default"><allow user="*"/><allow own="*"/>
<allow send_destination="*"/><allow receive_sender="*"/></policy></busconfig>
CONF
start /usr/bin/dbus-daemon --config-file="$sandbox/session.conf" --nofork --print-address \
  >"$sandbox/session.address" 2>"$sandbox/session.log"
wait_for 10 test -s "$sandbox/session.address" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$sandbox/session-bus"

# One panel holding one plugin, the status tray.
cat >"$sandbox/config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'CHANNEL'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
CHANNEL
watcher_property() {
  dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher \
    /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierWatcher "string:$1" 2>/dev/null
}
host_registered() { watcher_property IsStatusNotifierHostRegistered | grep -q true; }
item_registered() { watcher_property RegisteredStatusNotifierItems | grep -q StatusNotifierItem; }
start /usr/bin/xfce4-panel --disable-wm-check >"$sandbox/panel.log" 2>&1
wait_for 30 host_registered || fail "the panel's status tray did not come up"

start "$service_program" --serve --power-supplies="$sandbox/power" --drm="$sandbox/drm" \
  --proc="$sandbox/proc" --mountinfo="$sandbox/mountinfo" 2>"$sandbox/service.log"
wait_for 30 grep -q 'serving as' "$sandbox/service.log" || fail "the service did not start"

QT_QPA_PLATFORM=xcb start "$indicator" --log-states 2>"$sandbox/indicator.log"
indicator_pid=$!
wait_for 30 item_registered || fail "the indicator's item did not register: $(cat "$sandbox/indicator.log")"
wait_for 10 has_lines "$sandbox/indicator.log" "state:" || fail "the indicator got no state"

sleep 2
before=$(cpu_ns "$indicator_pid")
sleep "$idle"
idle_ns=$(($(cpu_ns "$indicator_pid") - before))
idle_rss=$(rss_kib "$indicator_pid")

# From the command's start to the indicator's line for the state it caused, switching on and off.
latencies=$(python3 - "$tarnwick" "$sandbox/indicator.log" <<'PYTHON'
import os
import subprocess
import sys
import time

tarnwick, log = sys.argv[1], sys.argv[2]

def states():
    with open(log, "rb") as f:
        return sum(1 for line in f if line.startswith(b"state:"))

for i in range(21):
    seen = states()
    start = time.monotonic()
    subprocess.run([tarnwick, "--activate" if i % 2 == 0 else "--deactivate"],
                   stdout=subprocess.DEVNULL, check=True)
    while states() == seen:
        if time.monotonic() - start > 5:
            sys.exit("no state reached the indicator within 5 s")
        time.sleep(0.0002)
    print("%.2f" % ((time.monotonic() - start) * 1000))
    time.sleep(0.1)
PYTHON
)
# shellcheck disable=SC2086 # one number a word
push_ms=$(median $latencies)
busy_rss=$(rss_kib "$indicator_pid")

echo "indicator resident memory in the tray, idle: ${idle_rss} KiB (goal 40960 KiB: $(verdict "$idle_rss" 40960))"
echo "indicator resident memory after 21 pushed states: ${busy_rss} KiB"
awk -v ns="$idle_ns" -v s="$idle" \
  'BEGIN { printf "indicator CPU time per minute idle: %.2f ms (over %d s)\n", ns * 60 / s / 1e6, s }'
echo "command to state in the indicator, median of 21: $push_ms ms (goal 50 ms: $(verdict "$push_ms" 50))"
