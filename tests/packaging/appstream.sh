#!/usr/bin/env bash
# Installs each desktop program's component into a throw-away root and checks that one application
# id names it throughout: its desktop entries' file name and Icon=, its AppStream entry's id,
# launchable and icon, and the icons it installs, one of them scalable. Each AppStream entry is
# validated with appstreamcli, pedantically and offline.
# Usage: appstream.sh BUILD-DIR PROGRAM...   (PROGRAM: installer, indicator)
set -euo pipefail
export LC_ALL=C.UTF-8
build=$1
shift
# Program: install component, application id, and the prefix of the other icons it may install
# (the indicator's status faces, which the tray shows and which are not the application's icon).
declare -A component=([installer]=installer [indicator]=indicator)
declare -A app_id=([installer]=orvu.tarnwick.lid [indicator]=orvu.tarnwick.indicator)
declare -A status_icons=([installer]="" [indicator]=tarnwick-indicator-)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
for program in "$@"; do
  id=${app_id[$program]}
  root=$stage/$program
  DESTDIR=$root cmake --install "$build" --prefix /usr --component "${component[$program]}" >/dev/null
  share=$root/usr/share
  metainfo=$share/metainfo/$id.metainfo.xml
  if [ ! -f "$metainfo" ]; then
    fail "$program: installs no $id.metainfo.xml"
    continue
  fi
  # A warning or error fails; pedantic findings and hints are shown but pass.
  appstreamcli validate --pedantic --no-net --explain "$metainfo" || fail "$program: appstreamcli validate --pedantic"
  [ "$(xmllint --xpath 'string(/component/id)' "$metainfo")" = "$id" ] || fail "$program: metainfo id is not $id"
  launchable=$(xmllint --xpath 'string(/component/launchable[@type="desktop-id"])' "$metainfo")
  [ "$launchable" = "$id.desktop" ] || fail "$program: launches '$launchable', not $id.desktop"
  icon=$(xmllint --xpath 'string(/component/icon[@type="stock"])' "$metainfo")
  [ "$icon" = "$id" ] || fail "$program: metainfo icon is '$icon', not $id"
  launcher=$share/applications/$id.desktop
  [ -f "$launcher" ] || fail "$program: installs no desktop entry $id.desktop"
  # The launcher and any autostart entry show the application's icon.
  while IFS= read -r entry; do
    grep -qx "Icon=$id" "$entry" || fail "$program: ${entry#"$root"} has $(grep '^Icon=' "$entry" || echo no Icon=), not Icon=$id"
  done < <(find "$root" -name '*.desktop')
  for binary in $(xmllint --xpath '/component/provides/binary/text()' "$metainfo" 2>/dev/null || true); do
    [ -f "$launcher" ] && ! grep -qE "^Exec=(.*/)?$binary( |$)" "$launcher" &&
      fail "$program: provides $binary, which its desktop entry does not start"
  done
  # Its icon in pixels and as a vector, and no icon under another name but its status faces.
  icons=$share/icons/hicolor
  compgen -G "$icons/*/apps/$id.png" >/dev/null || fail "$program: installs no $id.png"
  [ -f "$icons/scalable/apps/$id.svg" ] || [ -f "$icons/symbolic/apps/$id-symbolic.svg" ] ||
    fail "$program: installs neither scalable/apps/$id.svg nor symbolic/apps/$id-symbolic.svg"
  for file in "$icons"/*/apps/*; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    case "$name" in
      "$id".png | "$id".svg | "$id"-symbolic.svg) ;;
      *)
        prefix=${status_icons[$program]}
        if [ -z "$prefix" ] || [[ $name != "$prefix"* ]]; then
          fail "$program: installs ${file#"$root"}, named neither $id nor as a status icon"
        fi
        ;;
    esac
  done
done
if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "each program's desktop entries, AppStream entry and icons bear its application id: $*"
