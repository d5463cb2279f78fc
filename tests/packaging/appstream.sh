#!/usr/bin/env bash
# Validates each AppStream entry with appstreamcli, pedantically and offline, and checks that the
# application it names is launched by a desktop entry of the same id that the packages ship.
# Usage: appstream.sh DESKTOP-ENTRY-DIR... -- METAINFO...
set -euo pipefail
export LC_ALL=C.UTF-8
dirs=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do dirs+=("$1"); shift; done
shift
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
for metainfo in "$@"; do
  name=$(basename "$metainfo")
  # A warning or error fails; pedantic findings and hints are shown but pass.
  appstreamcli validate --pedantic --no-net --explain "$metainfo" || fail "$name: appstreamcli validate --pedantic"
  id=$(xmllint --xpath 'string(/component/id)' "$metainfo")
  [ "$name" = "$id.metainfo.xml" ] || fail "$name: its id is $id"
  launchable=$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$metainfo")
  [ "$launchable" = "$id.desktop" ] || fail "$name: launches '$launchable', not $id.desktop"
  found=""
  for dir in "${dirs[@]}"; do
    [ -f "$dir/$id.desktop" ] && found=$dir/$id.desktop
  done
  [ -n "$found" ] || fail "$name: no desktop entry $id.desktop in ${dirs[*]}"
  for binary in $(xmllint --xpath '/component/provides/binary/text()' "$metainfo" 2>/dev/null || true); do
    [ -n "$found" ] && ! grep -qE "^Exec=(.*/)?$binary( |$)" "$found" &&
      fail "$name: provides $binary, which its desktop entry does not start"
  done
done
if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "AppStream entries valid, each launched by its desktop entry"
