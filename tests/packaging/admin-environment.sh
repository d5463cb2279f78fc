#!/bin/bash
# The administrator program runs as root with whatever environment its caller kept (sudo -E): a
# BASH_ENV file and exported functions must not run in it. Usage: admin-environment.sh PROGRAM
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The build leaves the program unexecutable; a copy runs as the installed one does, by its first line.
install -m 0755 "$program" "$work/admin"
printf 'touch %q/bash-env-ran\n' "$work" > "$work/env.sh"
echo() { touch "$work/function-ran"; }
export -f echo
export work
BASH_ENV="$work/env.sh" "$work/admin" no-such-action 2>/dev/null
status=$?
unset -f echo
[ "$status" -eq 2 ] || { printf 'exit status %s, not 2\n' "$status" >&2; exit 1; }
for marker in bash-env-ran function-ran; do
  [ ! -e "$work/$marker" ] || { printf '%s\n' "$marker" >&2; exit 1; }
done
