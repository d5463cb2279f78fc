# Helpers the demonstrations source: headings, following log files, and a private system bus with
# the stand-in login manager on it. The sourcing script sets $sandbox and the array pids first.

say() { printf '\n==> %s\n' "$*"; }

# Prints the new lines of the log file $1 until one after the last line found in it contains $2
# (30 s at most): a line already printed still counts for the next call on the same file.
declare -A printed found
show_in() {
  local deadline=$((SECONDS + 30)) total match
  while :; do
    total=0
    [ -f "$1" ] && total=$(wc -l <"$1")
    if [ "$total" -gt "${printed[$1]:-0}" ]; then
      sed -n "$((${printed[$1]:-0} + 1)),${total}p" "$1" | sed 's/^/    /'
      printed[$1]=$total
    fi
    match=$(sed -n "$((${found[$1]:-0} + 1)),${total}p" "$1" 2>/dev/null |
      grep -nF -m 1 -- "$2" | cut -d: -f1 || true)
    if [ -n "$match" ]; then
      found[$1]=$((${found[$1]:-0} + match))
      return 0
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "demo: \"$2\" did not appear in $1 in time" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# A private dbus-daemon stands in for the system bus and a stand-in login manager answers Inhibit;
# it prints every lock it hands out and every lock released to $logind_log. Nothing needs a running
# systemd.
start_private_bus() {
  cat >"$sandbox/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$sandbox/bus.socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/> <allow own="*"/> <allow send_destination="*"/> <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$sandbox/bus.conf" --nofork >/dev/null 2>&1 &
  pids+=($!)
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$sandbox/bus.socket"
  logind_log="$sandbox/logind.log"
  for _ in $(seq 100); do [ -S "$sandbox/bus.socket" ] && break; sleep 0.05; done
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../tests/support/stand-in-logind.py" >"$logind_log" 2>&1 &
  pids+=($!)
  show_in "$logind_log" "ready"
}
