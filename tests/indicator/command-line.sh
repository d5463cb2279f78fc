#!/bin/sh
# The indicator's command line (its path is $1) where no display is: --help and --version answer
# on standard output, and a start ends with one line on standard error instead of Qt's abort; with
# one indicator waiting in a session, a second one leaves at once and says so.
set -u
program=$1
runtime=$(mktemp -d) || exit 1
first=
trap '[ -n "$first" ] && kill "$first" 2>/dev/null; rm -rf "$runtime"' EXIT
failed=0

# expect WHAT STATUS STDOUT STDERR, after `run` has left status, out and err.
expect() {
  if [ "$status" -ne "$2" ] || [ "$(cat "$runtime/out")" != "$3" ] ||
    [ "$(cat "$runtime/err")" != "$4" ]; then
    echo "$1: status $status; standard output:"; cat "$runtime/out"
    echo "standard error:"; cat "$runtime/err"
    failed=1
  fi
}
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" "$@" \
    >"$runtime/out" 2>"$runtime/err"
  status=$?
}

run "$program" --help
expect "--help" 0 "$("$program" --help 2>/dev/null)" ""
grep -q '^usage: tarnwick-indicator ' "$runtime/out" || { echo "--help: no usage"; failed=1; }
run "$program" --version
expect "--version" 0 "tarnwick-indicator $2" ""
run "$program" --tray-wait 0
expect "no display" 1 "" \
  "tarnwick-indicator: no display to show the tray on: neither DISPLAY nor WAYLAND_DISPLAY is set"
run env QT_QPA_PLATFORM=xcb DISPLAY=:7391 "$program" --tray-wait 0
expect "a display that is not there" 1 "" \
  "tarnwick-indicator: no display to show the tray on: could not connect to display :7391"

# The first one waits for a tray that never comes; the second finds it and leaves.
env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" "$program" --tray-wait 60 \
  >/dev/null 2>"$runtime/first" &
first=$!
tries=0
while [ ! -e "$runtime/tarnwick-indicator.lock" ] && [ $tries -lt 100 ]; do
  sleep 0.1; tries=$((tries + 1))
done
sleep 0.5
run env QT_QPA_PLATFORM=offscreen "$program" --tray-wait 0
expect "a second indicator" 0 "" "tarnwick-indicator: an indicator already runs in this session"
kill -0 "$first" || { echo "the first indicator ended:"; cat "$runtime/first"; failed=1; }
exit $failed
