#!/usr/bin/env bash
# Fails when a program loads a shared library outside an allowed list.
# Usage: runtime-libraries.sh <program> <allowed library>…
# A library is named as ldd lists it, without directory or ".so" suffix; an allowed name also
# covers its architecture variants ("ld-linux" allows "ld-linux-x86-64").
set -euo pipefail
program="$1"
shift

listing=$(ldd "$program") || {
  echo "runtime-libraries: ldd failed on $program" >&2
  exit 1
}
status=0
while read -r first rest; do
  [ -n "$first" ] || continue
  case "$first" in
    statically) continue ;;
  esac
  name="${first##*/}"
  name="${name%%.so*}"
  allowed=no
  for library in "$@"; do
    if [ "$name" = "$library" ] || [ "${name#"$library"-}" != "$name" ]; then
      allowed=yes
      break
    fi
  done
  if [ "$allowed" = no ]; then
    echo "runtime-libraries: $program loads $first $rest, outside: $*" >&2
    status=1
  elif [[ "$rest" == *"not found"* ]]; then
    echo "runtime-libraries: $program needs $first, which is not found" >&2
    status=1
  fi
done <<<"$listing"
[ "$status" = 0 ] && echo "runtime-libraries: $program loads only: $*"
exit $status
