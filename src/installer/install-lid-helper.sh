#!/bin/bash
# Installs or removes Tarnwick Lid: the privileged helper and its daemon, the relay agent of every
# user, the shared relay directory and the Tarnwick Lid application. The installer runs it as root.
#
#   install-lid-helper.sh            install or reinstall, from two paths in the environment:
#                                      BINARY   the helper program TarnwickLid
#                                      LID_APP  the application bundle "Tarnwick Lid.app"
#   install-lid-helper.sh --remove   stop it, clear the lid override, then remove all of it
#
# On Linux the helper's daemon is a systemd system service and its relay agent a systemd user
# service, enabled for every user, with one socket per relay service name; the application goes
# to /opt and appears in the desktop's menu. On macOS both are launchd jobs and the application
# goes to /Applications.
#
# TARNWICK_LID_ROOT, when set, is a directory that stands in for / (for tests): every file is
# placed and removed under it, and no service is started or stopped. Run as root, the script takes
# it only when it and every folder above it belong to root and nobody else can change them (a
# sticky folder such as /tmp aside), and then never runs a program from under it: the helper's
# revert is left out. Otherwise it stops before doing anything.
#
# Exit status 0 on success, 2 on a wrong argument, otherwise 1 with a short reason on standard
# error. Where services cannot be started (no running systemd, as in a container), the files are
# still placed and standard error says so.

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
readonly system_units=/etc/systemd/system
readonly user_units=/etc/systemd/user
readonly daemon_unit=$label.service
readonly relay_unit=$relay_label.service
readonly desktop_entry=/usr/local/share/applications/$label.desktop

root=${TARNWICK_LID_ROOT:-}
root=${root%/}
if [ "$(uname -s)" = Darwin ]; then
  platform=macos
  app_dir="/Applications/Tarnwick Lid.app"
else
  platform=linux
  app_dir="/opt/Tarnwick Lid.app"
fi

fail() {
  printf '%s\n' "$*" >&2
  exit 1
}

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

# The services are started and stopped only on the machine's own root with its service manager up.
services_unavailable() {
  if [ -n "$root" ]; then
    echo "installing under $root"
  elif [ "$platform" = linux ] && { [ ! -d /run/systemd/system ] || ! command -v systemctl >/dev/null; }; then
    echo "systemd is not running"
  fi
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

# link TARGET PATH: a symbolic link as the service manager's "enable" makes it.
link() {
  try "Could not create $(dirname "$2")" mkdir -p "$(dirname "$root$2")"
  try "Could not enable $(basename "$2")" ln -sfn "$1" "$root$2"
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

daemon_unit_text() {
  cat <<EOF
[Unit]
Description=Tarnwick Lid closed-lid helper

[Service]
ExecStart=$helper --daemon
# Whatever ends the daemon, the sleep override does not outlive it.
ExecStopPost=$helper --revert
Restart=always
RestartSec=5

[Install]
WantedBy=multi-user.target
EOF
}

relay_unit_text() {
  cat <<EOF
[Unit]
Description=Tarnwick Lid lease relay

[Service]
ExecStart=$helper --relay
Sockets=${relay_names[0]}.socket ${relay_names[1]}.socket
Restart=always
RestartSec=5

[Install]
WantedBy=default.target
EOF
}

socket_unit_text() {
  cat <<EOF
[Unit]
Description=Tarnwick Lid lease relay service $1

[Socket]
ListenStream=%t/$1
FileDescriptorName=$1
SocketMode=0600
Service=$relay_unit

[Install]
WantedBy=sockets.target
EOF
}

desktop_entry_text() {
  cat <<EOF
[Desktop Entry]
Type=Application
Name=Tarnwick Lid
Comment=Install or remove closed-lid support for Tarnwick
Exec="$app_dir/Contents/MacOS/TarnwickLidInstaller"
Icon=$app_dir/Contents/Resources/AppIcon.png
Terminal=false
Categories=System;Settings;
EOF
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
  if [ "$platform" = macos ]; then
    write "$agent_plist" "$(agent_plist_text)"
    return
  fi
  write "$system_units/$daemon_unit" "$(daemon_unit_text)"
  link "$system_units/$daemon_unit" "$system_units/multi-user.target.wants/$daemon_unit"
  write "$user_units/$relay_unit" "$(relay_unit_text)"
  link "$user_units/$relay_unit" "$user_units/default.target.wants/$relay_unit"
  local name
  for name in "${relay_names[@]}"; do
    write "$user_units/$name.socket" "$(socket_unit_text "$name")"
    link "$user_units/$name.socket" "$user_units/sockets.target.wants/$name.socket"
  done
  write "$desktop_entry" "$(desktop_entry_text)"
}

remove_files() {
  remove_path "$daemon_plist"
  remove_path "$helper"
  remove_path "$relay_dir"
  remove_path "$app_dir"
  prune "$support_dir"
  if [ "$platform" = macos ]; then
    remove_path "$agent_plist"
    return
  fi
  local name
  for name in "${relay_names[@]}"; do
    remove_path "$user_units/sockets.target.wants/$name.socket"
    remove_path "$user_units/$name.socket"
  done
  remove_path "$user_units/default.target.wants/$relay_unit"
  remove_path "$user_units/$relay_unit"
  remove_path "$system_units/multi-user.target.wants/$daemon_unit"
  remove_path "$system_units/$daemon_unit"
  remove_path "$desktop_entry"
  # Nothing else uses these folders on Linux; they go when they are empty.
  prune "/Library/Application Support" /Library/LaunchDaemons /Library \
    "$user_units/sockets.target.wants" "$user_units/default.target.wants" \
    "$system_units/multi-user.target.wants"
}

# The user ids whose systemd user manager is running.
user_managers() {
  systemctl list-units --type=service --state=running --no-legend --plain 'user@*.service' \
    2>/dev/null | sed -n 's/^user@\([0-9][0-9]*\)\.service.*/\1/p'
}

# user_systemctl UID ARGUMENTS...: systemctl on that user's manager.
user_systemctl() {
  local uid=$1 name
  shift
  name=$(id -nu "$uid" 2>/dev/null) || return 1
  systemctl --user --machine="$name@" "$@" >/dev/null 2>&1
}

sockets=()
for name in "${relay_names[@]}"; do sockets+=("$name.socket"); done

start_services() {
  if [ "$platform" = macos ]; then
    launchctl bootout "system/$label" >/dev/null 2>&1
    try "Could not start the helper" launchctl bootstrap system "$daemon_plist"
    local console
    console=$(stat -f %u /dev/console 2>/dev/null) || console=0
    if [ "$console" -ne 0 ]; then
      launchctl bootout "gui/$console/$relay_label" >/dev/null 2>&1
      launchctl bootstrap "gui/$console" "$agent_plist" >/dev/null 2>&1 ||
        echo "The relay starts at the next login." >&2
    fi
    return
  fi
  try "Could not reload systemd" systemctl daemon-reload
  try "Could not start the helper" systemctl restart "$daemon_unit"
  local uid
  for uid in $(user_managers); do
    user_systemctl "$uid" daemon-reload &&
      user_systemctl "$uid" stop "$relay_unit" &&
      user_systemctl "$uid" start "${sockets[@]}" "$relay_unit" ||
      echo "The relay of user $uid starts at the next login." >&2
  done
}

stop_services() {
  if [ "$platform" = macos ]; then
    launchctl bootout "system/$label" >/dev/null 2>&1
    local console
    console=$(stat -f %u /dev/console 2>/dev/null) || console=0
    [ "$console" -ne 0 ] && launchctl bootout "gui/$console/$relay_label" >/dev/null 2>&1
    return 0
  fi
  systemctl stop "$daemon_unit" >/dev/null 2>&1
  local uid
  for uid in $(user_managers); do
    user_systemctl "$uid" stop "$relay_unit" "${sockets[@]}"
  done
  return 0
}

reload_services() {
  [ "$platform" = linux ] || return 0
  systemctl daemon-reload >/dev/null 2>&1
  local uid
  for uid in $(user_managers); do
    user_systemctl "$uid" daemon-reload
  done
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
  [ -n "$unavailable" ] || reload_services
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
