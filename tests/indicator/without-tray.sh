#!/bin/sh
# Runs the indicator (its path is $1) where no tray can be found and checks that it ends at once
# with status 0 and this one line on standard error, and nothing on standard output.
set -u
runtime=$(mktemp -d) || exit 1
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime "$1" --tray-wait 0 >"$runtime/out" 2>"$runtime/err"
status=$?
expected='tarnwick-indicator: no status tray in this session'
if [ "$status" -ne 0 ] || [ "$(cat "$runtime/err")" != "$expected" ] || [ -s "$runtime/out" ]; then
  echo "status $status; standard error:"; cat "$runtime/err"; echo "standard output:"; cat "$runtime/out"
  exit 1
fi
