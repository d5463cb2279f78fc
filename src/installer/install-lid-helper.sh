#!/bin/bash
# Installs or removes Tarnwick Lid: the privileged helper and its daemon, the relay agent of every
# user, the shared relay directory and the Tarnwick Lid application. The installer runs it as root.
#
#   install-lid-helper.sh            install or reinstall, from two paths in the environment:
#                                      BINARY   the helper program TarnwickLid
#                                      LID_APP  the application bundle "Tarnwick Lid.app"
#   install-lid-helper.sh --remove   stop it, clear the lid override, then remove all of it
#
# The daemon and the relay agent are launchd jobs and the application goes to /Applications. On
# Linux the Debian package tarnwick-lid places the helper and its systemd units and its
# administrator program switches them on: there the script only lays out these files under a
# stand-in root, for tests, and refuses anything else.
#
# TARNWICK_LID_ROOT, when set, is a directory that stands in for / (for tests): every file is
# placed and removed under it, and no service is started or stopped. Run as root, the script takes
# it only when it and every folder above it belong to root and nobody else can change them (a
# sticky folder such as /tmp aside), and then never runs a program from under it: the helper's
# revert is left out. Otherwise it stops before doing anything.
#
# Exit status 0 on success, 2 on a wrong argument, otherwise 1 with a short reason on standard
# error. Under a stand-in root the files are placed, no job is started, and standard error says so.

set -uo pipefail
umask 022

readonly label=orvu.tarnwick.lid
readonly relay_label=orvu.tarnwick.lid.relay
readonly relay_names=(Q3M8TZ2KWD.group.orvu.tarnwick.relay group.orvu.tarnwick.relay)
readonly helper=/usr/local/libexec/TarnwickLid
readonly daemon_plist=/Library/LaunchDaemons/$label.plist
readonly agent_plist=/Library/LaunchAgents/$relay_label.plist
readonly support_dir="/Library/Application Support/Tarnwick"
readonly relay_dir="$support_dir/relay"

root=${TARNWICK_LID_ROOT:-}
root=${root%/}
readonly app_dir="/Applications/Tarnwick Lid.app"
# The platform decides only how file attributes are read.
platform=linux
[ "$(uname -s)" = Darwin ] && platform=macos

fail() {
  printf '%s\n' "$*" >&2
  exit 1
}

if [ "$platform" = linux ] && [ -z "$root" ]; then
  fail "On Linux the tarnwick-lid package installs the helper; open Tarnwick Lid to switch it on."
fi

# "OWNER MODE" of a path, the mode in octal.
owner_and_mode() {
  if [ "$platform" = macos ]; then
    stat -f '%u %Lp' "$1"
  else
    stat -c '%u %a' "$1"
  fi
}

# only_root_changes DIR: DIR and every folder above it belong to root and no one else can write to
# them; a folder above that others may write to counts only when it is sticky, so that they cannot
# replace what root placed in it.
only_root_changes() {
  local dir=$1 owner mode
  read -r owner mode < <(owner_and_mode "$dir") || return 1
  [ "$owner" -eq 0 ] && (( (8#$mode & 8#022) == 0 )) || return 1
  while [ "$dir" != / ]; do
    dir=$(dirname "$dir")
    read -r owner mode < <(owner_and_mode "$dir") || return 1
    [ "$owner" -eq 0 ] || return 1
    (( (8#$mode & 8#022) == 0 || (8#$mode & 8#1000) != 0 )) || return 1
  done
}

# As root, a stand-in root is taken only as a tree that root alone can change, by its real path.
if [ -n "$root" ] && [ "$(id -u)" -eq 0 ]; then
  if ! real=$(realpath -e -- "$root" 2>/dev/null) || [ ! -d "$real" ] ||
    ! only_root_changes "$real"; then
    fail "TARNWICK_LID_ROOT must be a folder that only root can change."
  fi
  root=${real%/}
fi

# try REASON COMMAND...: runs the command; when it fails, ends the script with the reason and the
# last words of the command's own complaint ("Permission denied").
try() {
  local reason=$1 output
  shift
  if ! output=$("$@" 2>&1); then
    output=${output##*$'\n'}
    output=${output##*: }
    fail "$reason${output:+ ($output)}."
  fi
}

# The jobs are started and stopped only on the machine's own root.
services_unavailable() {
  [ -z "$root" ] || echo "installing under $root"
}

# A directory of our own, owned by root, with the given mode; never a link someone placed there.
own_dir() {
  local dir=$root$1 mode=$2
  [ -L "$dir" ] && fail "$1 is a symbolic link."
  try "Could not create $1" mkdir -p "$dir"
  try "Could not set the mode of $1" chmod "$mode" "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    try "Could not set the owner of $1" chown 0:0 "$dir"
  fi
}

# place SOURCE PATH MODE: copies a file through a temporary name and moves it into place in one step.
place() {
  local source=$1 path=$2 mode=$3
  local dest=$root$path
  local temporary
  temporary="$(dirname "$dest")/.$(basename "$dest").new"
  try "Could not create $(dirname "$path")" mkdir -p "$(dirname "$dest")"
  try "Could not copy $path" cp "$source" "$temporary"
  try "Could not set the mode of $path" chmod "$mode" "$temporary"
  try "Could not place $path" mv -f "$temporary" "$dest"
}

# write PATH TEXT: writes the text and a line feed to a file of mode 0644, in one step.
write() {
  local path=$1 text=$2
  local dest=$root$path
  local temporary
  temporary="$(dirname "$dest")/.$(basename "$dest").new"
  try "Could not create $(dirname "$path")" mkdir -p "$(dirname "$dest")"
  { printf '%s\n' "$text" >"$temporary"; } 2>/dev/null || fail "Could not write $path."
  try "Could not set the mode of $path" chmod 0644 "$temporary"
  try "Could not place $path" mv -f "$temporary" "$dest"
}

remove_path() {
  try "Could not remove $1" rm -rf "$root$1"
}

# Removes directories that are left empty, innermost first.
prune() {
  local dir
  for dir in "$@"; do
    rmdir "$root$dir" 2>/dev/null || true
  done
}

# launchd_plist LABEL SWITCH KEYS: a launchd job that keeps the helper running with that switch.
launchd_plist() {
  cat <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Label</key>
	<string>$1</string>
	<key>ProgramArguments</key>
	<array>
		<string>$helper</string>
		<string>$2</string>
	</array>
	<key>RunAtLoad</key>
	<true/>
	<key>KeepAlive</key>
	<true/>
$3
</dict>
</plist>
EOF
}

daemon_plist_text() {
  launchd_plist "$label" --daemon "$(printf '\t<key>StandardErrorPath</key>\n\t<string>%s</string>' \
    /Library/Logs/TarnwickLid.log)"
}

agent_plist_text() {
  launchd_plist "$relay_label" --relay "$(printf '\t<key>MachServices</key>\n\t<dict>\n'
    printf '\t\t<key>%s</key>\n\t\t<true/>\n' "${relay_names[@]}"
    printf '\t</dict>')"
}

# Copies the bundle beside its place, then swaps it in, so a failed copy leaves the old one whole.
place_app() {
  local dest=$root$app_dir
  local fresh="$dest.new"
  try "Could not create $(dirname "$app_dir")" mkdir -p "$(dirname "$dest")"
  try "Could not copy Tarnwick Lid.app" rm -rf "$fresh"
  try "Could not copy Tarnwick Lid.app" cp -R "$LID_APP" "$fresh"
  try "Could not set the modes of Tarnwick Lid.app" chmod -R u-s,g-s,go-w "$fresh"
  try "Could not replace $app_dir" rm -rf "$dest"
  try "Could not place $app_dir" mv "$fresh" "$dest"
}

place_files() {
  place "$BINARY" "$helper" 0755
  own_dir "$support_dir" 0755
  own_dir "$relay_dir" 1733
  place_app
  write "$daemon_plist" "$(daemon_plist_text)"
  write "$agent_plist" "$(agent_plist_text)"
}

remove_files() {
  remove_path "$daemon_plist"
  remove_path "$agent_plist"
  remove_path "$helper"
  remove_path "$relay_dir"
  remove_path "$app_dir"
  prune "$support_dir"
  # Under a stand-in root, the folders made for these files go too when they are empty.
  [ -z "$root" ] || prune "/Library/Application Support" /Library/LaunchDaemons \
    /Library/LaunchAgents /Library /usr/local/libexec /usr/local /usr /Applications
}

start_services() {
  launchctl bootout "system/$label" >/dev/null 2>&1
  try "Could not start the helper" launchctl bootstrap system "$daemon_plist"
  local console
  console=$(stat -f %u /dev/console 2>/dev/null) || console=0
  if [ "$console" -ne 0 ]; then
    launchctl bootout "gui/$console/$relay_label" >/dev/null 2>&1
    launchctl bootstrap "gui/$console" "$agent_plist" >/dev/null 2>&1 ||
      echo "The relay starts at the next login." >&2
  fi
}

stop_services() {
  launchctl bootout "system/$label" >/dev/null 2>&1
  local console
  console=$(stat -f %u /dev/console 2>/dev/null) || console=0
  [ "$console" -ne 0 ] && launchctl bootout "gui/$console/$relay_label" >/dev/null 2>&1
  return 0
}

install_all() {
  [ -n "${BINARY:-}" ] || fail "No helper program to install (BINARY is not set)."
  if [ ! -f "$BINARY" ] || [ ! -x "$BINARY" ]; then fail "The helper program to install is missing."; fi
  [ -n "${LID_APP:-}" ] || fail "No application to install (LID_APP is not set)."
  [ -d "$LID_APP" ] || fail "The application to install is missing."

  place_files
  local unavailable
  unavailable=$(services_unavailable)
  if [ -n "$unavailable" ]; then
    echo "Placed the files, but could not start the services: $unavailable." >&2
    return 0
  fi
  start_services
}

remove_all() {
  # The daemon stops first, so that no poll of it can switch the override on again; then the
  # override goes off, while the helper is still there to do it. As root, only the helper at its
  # fixed place runs: nothing under a stand-in root.
  local unavailable
  unavailable=$(services_unavailable)
  [ -n "$unavailable" ] || stop_services
  local reverted=1
  if [ -x "$root$helper" ] && { [ -z "$root" ] || [ "$(id -u)" -ne 0 ]; }; then
    "$root$helper" --revert >/dev/null 2>&1 || reverted=0
  fi
  remove_files
  [ "$reverted" -eq 1 ] || fail "Removed, but the helper could not clear the lid override."
}

if [ -z "$root" ] && [ "$(id -u)" -ne 0 ]; then
  fail "The install script must run as root."
fi
case $# in
  0) install_all ;;
  1) [ "$1" = --remove ] || { echo "usage: $0 [--remove]" >&2; exit 2; }
     remove_all ;;
  *) echo "usage: $0 [--remove]" >&2; exit 2 ;;
esac
