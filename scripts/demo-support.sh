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

# A private dbus-daemon stands in for the system bus and a stand-in login manager answers Inhibit,
# as in the benchmarks (bench/support.sh); it prints every lock it hands out and every lock
# released to $logind_log. Nothing needs a running systemd.
# shellcheck source=bench/support.sh
source "$(dirname "${BASH_SOURCE[0]}")/../bench/support.sh"
start_demo_bus() {
  start_private_bus
  read -ra bus_pids <<<"$bus_processes"
  pids+=("${bus_pids[@]}")
  logind_log="$events"
  show_in "$logind_log" "ready"
}
