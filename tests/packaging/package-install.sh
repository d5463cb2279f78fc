#!/usr/bin/env bash
# Installs the Debian packages with dpkg into a throw-away copy of this system (an overlay of / in
# a private mount namespace, entered with chroot), lists what they placed, checks the helper's
# files, units and desktop entries (the tray indicator's autostart entry and icons too), switches
# the services on and off with the administrator program (offline, then with a stand-in for a
# running service manager and its calls checked), then removes and purges the packages and finds
# the system as before: every change the overlay kept is dpkg's own bookkeeping. The build names
# the units.
# Usage: package-install.sh DEB-DIR DAEMON-UNIT RELAY-UNIT RELAY-SOCKET-UNIT...
set -euo pipefail
export LC_ALL=C
debs_dir=$1
readonly libexec=/usr/libexec/tarnwick
readonly daemon=$2
readonly socket=${daemon%.service}.socket
readonly enabled_link=/etc/systemd/system/multi-user.target.wants/$daemon
readonly relay=("${@:3}")
readonly companion=(tarnwick.service tarnwick.socket)

if [ "$(id -u)" -ne 0 ]; then
  echo "needs root: dpkg installs into an overlay of / in a private mount namespace"
  exit 77
fi
shopt -s nullglob
debs=("$debs_dir"/*.deb)
if [ ${#debs[@]} -eq 0 ]; then
  echo "skipped: no package in $debs_dir (scripts/package builds them)"
  exit 77
fi

# Everything below runs in a mount namespace of its own: its mounts end with it.
if [ -z "${TARNWICK_PRIVATE_MOUNTS:-}" ]; then
  exec env TARNWICK_PRIVATE_MOUNTS=1 unshare --mount --propagation private -- "$0" "$@"
fi

work=$(mktemp -d)
trap 'umount -R "$work" 2>/dev/null; rmdir "$work"' EXIT
# The overlay's own layers live on a tmpfs: outside the lower layer, gone with the test.
mount -t tmpfs tmpfs "$work"
mkdir "$work/upper" "$work/work" "$work/root"
root=$work/root
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/work" "$root"
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
mkdir -p "$root/tmp/debs"
cp "${debs[@]}" "$root/tmp/debs/"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
in_root() { chroot "$root" "$@"; }

echo "== dpkg -i"
in_root sh -c 'dpkg -i /tmp/debs/*.deb' || { echo "FAIL: dpkg -i" >&2; exit 1; }
packages=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Package; done | sort -u)
echo "== placed"
placed=$(for p in $packages; do in_root dpkg -L "$p"; done | sort -u)
echo "$placed"

echo "== the helper's files"
check_mode() {
  local path=$1 expected=$2 actual
  actual=$(in_root stat -c '%a %U:%G %F' "$path" 2>/dev/null) || { fail "$path is missing"; return; }
  [ "$actual" = "$expected" ] || fail "$path is '$actual', not '$expected'"
}
check_mode "$libexec/TarnwickLid" "755 root:root regular file"
check_mode "$libexec/tarnwick-lid-admin" "755 root:root regular file"
check_mode /usr/lib/systemd/system/$daemon "644 root:root regular file"
check_mode /usr/lib/systemd/system/$socket "644 root:root regular file"
for unit in "${relay[@]}"; do check_mode "/usr/lib/systemd/user/$unit" "644 root:root regular file"; done
check_mode /usr/lib/tmpfiles.d/tarnwick-lid.conf "644 root:root regular file"
check_mode /usr/share/polkit-1/actions/org.tarnwick.lid.manage.policy "644 root:root regular file"
for completion in bash-completion/completions/tarnwick zsh/vendor-completions/_tarnwick \
  fish/vendor_completions.d/tarnwick.fish; do
  check_mode "/usr/share/$completion" "644 root:root regular file"
done
check_mode /etc/tarnwick "700 root:root directory"
for page in man1/tarnwick.1.gz man8/TarnwickLid.8.gz man8/tarnwick-lid-admin.8.gz; do
  check_mode "/usr/share/man/$page" "644 root:root regular file"
done
# The command's catalogues, found where the package puts them: no service answers in this root.
for language in de fr es it pt_BR ja; do
  check_mode "/usr/share/locale/$language/LC_MESSAGES/tarnwick.mo" "644 root:root regular file"
done
german=$(in_root env -u TARNWICK_LOCALEDIR LANGUAGE=de XDG_RUNTIME_DIR=/nonexistent \
  /usr/bin/tarnwick --status 2>&1) || true
[[ $german == "Der tarnwick-Dienst läuft nicht;"* ]] ||
  fail "tarnwick --status in German said: $german"
# The companion's socket is on for every person from the installation on.
in_root systemctl --global --quiet is-enabled tarnwick.socket ||
  fail "the installation did not enable tarnwick.socket for the users"
if grep -q TarnwickLidInstaller <<<"$placed"; then
  check_mode "$libexec/TarnwickLidInstaller" "755 root:root regular file"
  check_mode /usr/share/applications/orvu.tarnwick.lid.desktop "644 root:root regular file"
  check_mode /usr/share/icons/hicolor/512x512/apps/orvu.tarnwick.lid.png "644 root:root regular file"
  check_mode /usr/share/icons/hicolor/scalable/apps/orvu.tarnwick.lid.svg "644 root:root regular file"
  check_mode /usr/share/metainfo/orvu.tarnwick.lid.metainfo.xml "644 root:root regular file"
fi
if grep -q '^/usr/bin/tarnwick-indicator$' <<<"$placed"; then
  check_mode /usr/bin/tarnwick-indicator "755 root:root regular file"
  in_root file -b /usr/bin/tarnwick-indicator | grep -q ', stripped' ||
    fail "tarnwick-indicator is not stripped"
  check_mode /usr/share/man/man1/tarnwick-indicator.1.gz "644 root:root regular file"
  launcher=/usr/share/applications/orvu.tarnwick.indicator.desktop
  autostart=/etc/xdg/autostart/tarnwick-indicator.desktop
  check_mode "$launcher" "644 root:root regular file"
  check_mode "$autostart" "644 root:root regular file"
  check_mode /usr/share/metainfo/orvu.tarnwick.indicator.metainfo.xml "644 root:root regular file"
  # shellcheck disable=SC2016
  in_root dpkg-query -W -f='${Conffiles}\n' tarnwick-indicator | grep -q "^ $autostart " ||
    fail "$autostart is not a conffile"
  # Shown in the menu; started with every session, where it ends quietly without a tray.
  grep -qx 'NoDisplay=true' "$root$launcher" && fail "$launcher is hidden from the menu"
  grep -qx 'X-GNOME-Autostart-enabled=true' "$root$autostart" || fail "$autostart is not enabled"
  for entry in "$launcher" "$autostart"; do
    grep -qx 'Exec=tarnwick-indicator' "$root$entry" || fail "$entry does not start the indicator"
  done
  for name in orvu.tarnwick.indicator tarnwick-indicator-off tarnwick-indicator-awake \
    tarnwick-indicator-lid-closed tarnwick-indicator-trigger tarnwick-indicator-not-running; do
    for size in 16 22 24 32 48 64 128 256; do
      icon=/usr/share/icons/hicolor/${size}x$size/apps/$name.png
      check_mode "$icon" "644 root:root regular file"
      in_root file -b "$icon" | grep -q "^PNG image data, $size x $size," ||
        fail "$icon is not a $size-pixel PNG"
    done
    check_mode "/usr/share/icons/hicolor/symbolic/apps/$name-symbolic.svg" "644 root:root regular file"
  done
fi
grep -E '/(usr/local|opt|Library)(/|$)|ForTests|Test$|Bench' <<<"$placed" &&
  fail "files in places a package does not use, or test programs"
in_root file -b "$libexec/TarnwickLid" | grep -q ', stripped' || fail "TarnwickLid is not stripped"
policy=$root/usr/share/polkit-1/actions/org.tarnwick.lid.manage.policy
xmllint --noout "$policy" || fail "the polkit policy is not well-formed"
[ "$(xmllint --xpath 'string(//action[@id="org.tarnwick.lid.manage"]/annotate[@key="org.freedesktop.policykit.exec.path"])' "$policy")" = "$libexec/tarnwick-lid-admin" ] ||
  fail "the polkit action does not name the administrator program"

echo "== units and desktop entries"
system_units=$(grep -E '^/usr/lib/systemd/system/.*\.(service|socket)$' <<<"$placed" || true)
user_units=$(grep -E '^/usr/lib/systemd/user/.*\.(service|socket)$' <<<"$placed" || true)
# shellcheck disable=SC2086
[ -z "$system_units" ] || in_root systemd-analyze verify $system_units || fail "systemd-analyze verify (system units)"
# shellcheck disable=SC2086
[ -z "$user_units" ] || in_root env XDG_RUNTIME_DIR=/tmp systemd-analyze --user verify $user_units || fail "systemd-analyze verify (user units)"
for entry in $(grep -E '\.desktop$' <<<"$placed" || true); do
  in_root desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
done

echo "== switched on"
in_root "$libexec/tarnwick-lid-admin" install || fail "tarnwick-lid-admin install"
in_root test -x "$libexec/TarnwickLid" -a -e "$enabled_link" || fail "not installed as the window sees it"
in_root systemctl --quiet is-enabled "$daemon" || fail "$daemon is not enabled"
for unit in "${relay[@]}"; do
  in_root systemctl --global --quiet is-enabled "$unit" || fail "$unit is not enabled for the users"
done

echo "== upgraded in place: what was on stays on"
# A tray indicator started before the upgrade runs on from the replaced program, waiting for a
# tray that never comes; the removal ends it all the same.
indicator=
if grep -q '^/usr/bin/tarnwick-indicator$' <<<"$placed"; then
  # chroot itself, not in_root, so that $! is the process that becomes the indicator.
  chroot "$root" env HOME=/tmp/indicator XDG_RUNTIME_DIR=/tmp/indicator QT_QPA_PLATFORM=offscreen \
    /usr/bin/tarnwick-indicator --tray-wait 3600 >/dev/null 2>&1 &
  indicator=$!
fi
in_root sh -c 'dpkg -i /tmp/debs/*.deb' >/dev/null || fail "dpkg -i over the installed packages"
in_root test -e "$enabled_link" || fail "an upgrade switched $daemon off"
if [ -n "$indicator" ]; then
  [ "$(readlink "/proc/$indicator/exe")" = "$root/usr/bin/tarnwick-indicator (deleted)" ] ||
    fail "the indicator does not run from the replaced program: $(readlink "/proc/$indicator/exe")"
fi

echo "== switched off"
in_root "$libexec/tarnwick-lid-admin" remove || fail "tarnwick-lid-admin remove"
in_root test -e "$enabled_link" && fail "$daemon is still enabled"
in_root "$libexec/tarnwick-lid-admin" install || fail "tarnwick-lid-admin install, again"
status=0
in_root "$libexec/tarnwick-lid-admin" bogus 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "tarnwick-lid-admin took a wrong argument (status $status)"

echo "== with a running service manager (a stand-in systemctl)"
# A /run of its own that says systemd runs, a stand-in systemctl that records its calls and lists
# the user managers of a person (uid 1000) and of a system account (uid 120), and a user list that
# names them: bind mounts over the overlay, so they leave nothing in it.
mount -t tmpfs tmpfs "$root/run"
mkdir -p "$root/run/systemd/system" "$root/run/stand-in"
cat >"$root/run/stand-in/systemctl" <<'STAND_IN'
#!/bin/sh
echo "$*" >>/run/stand-in/calls
case "$*" in
  *list-units*)
    echo "user@120.service loaded active running User Manager for UID 120"
    echo "user@1000.service loaded active running User Manager for UID 1000" ;;
esac
exit 0
STAND_IN
chmod 755 "$root/run/stand-in/systemctl"
{ awk -F: '$1 != "tester" && $1 != "greeter" && $3 != 1000 && $3 != 120' /etc/passwd; echo 'tester:x:1000:1000::/home/tester:/bin/sh'
  echo 'greeter:x:120:120::/var/lib/greeter:/bin/false'; } >"$root/run/stand-in/passwd"
mount --bind "$root/run/stand-in/systemctl" "$root/usr/bin/systemctl"
mount --bind "$root/run/stand-in/passwd" "$root/etc/passwd"
sockets="${relay[*]:1}"
in_root "$libexec/tarnwick-lid-admin" install || fail "tarnwick-lid-admin install, systemd running"
in_root "$libexec/tarnwick-lid-admin" remove || fail "tarnwick-lid-admin remove, systemd running"
in_root "$libexec/tarnwick-lid-admin" uninstall || fail "tarnwick-lid-admin uninstall, systemd running"
in_root "$libexec/tarnwick-lid-admin" companion || fail "tarnwick-lid-admin companion, systemd running"
disabled="disable --quiet $socket $daemon
--global disable --quiet ${relay[*]}"
removal="stop $socket $daemon
list-units --type=service --state=running --no-legend --plain user@*.service
--user --machine=tester@ stop ${relay[*]}
$disabled"
expected="enable --quiet $socket $daemon
--global enable --quiet ${relay[*]}
start $socket
restart $daemon
list-units --type=service --state=running --no-legend --plain user@*.service
--user --machine=tester@ start $sockets
--user --machine=tester@ restart ${relay[0]}
$removal
list-units --type=service --state=running --no-legend --plain user@*.service
--user --machine=tester@ disable --now ${companion[*]} ${relay[*]}
--global disable --quiet ${companion[*]}
stop $socket $daemon
$disabled
--global enable --quiet tarnwick.socket
list-units --type=service --state=running --no-legend --plain user@*.service
--user --machine=tester@ start tarnwick.socket"
calls=$(cat "$root/run/stand-in/calls")
[ "$calls" = "$expected" ] || fail "systemctl calls:
$calls
expected:
$expected"

echo "== user managers that do not answer"
# Two people whose managers hang: both are asked at once (each call sees the other's under way),
# each given up on, and both named.
cat >"$root/run/stand-in/systemctl" <<'STAND_IN'
#!/bin/sh
case "$*" in
  *list-units*)
    echo "user@1000.service loaded active running User Manager for UID 1000"
    echo "user@1001.service loaded active running User Manager for UID 1001" ;;
  --user*)
    # Each waits for the other to be asked too, then hangs until it is given up on.
    mkdir -p /run/stand-in/waiting
    touch /run/stand-in/waiting/$$
    trap 'rm -f /run/stand-in/waiting/$$; exit 1' TERM
    while [ "$(ls /run/stand-in/waiting | wc -l)" -lt 2 ]; do sleep 0.1; done
    echo "$* met" >>/run/stand-in/user-calls
    while :; do sleep 0.1; done ;;
esac
exit 0
STAND_IN
{ cat "$root/run/stand-in/passwd"; echo 'second:x:1001:1001::/home/second:/bin/sh'; } \
  >"$root/run/stand-in/passwd-two"
mount --bind "$root/run/stand-in/passwd-two" "$root/etc/passwd"
said=$(in_root "$libexec/tarnwick-lid-admin" uninstall 2>&1) || fail "uninstall with hung user managers"
grep -q "did not answer.*: tester (1000), second (1001)$" <<<"$said" ||
  grep -q "did not answer.*: second (1001), tester (1000)$" <<<"$said" ||
  fail "uninstall did not name the people it could not reach: $said"
user_calls=$(cat "$root/run/stand-in/user-calls")
[ "$(grep -c ' met$' <<<"$user_calls")" -eq 2 ] ||
  fail "the user managers were not asked at once: $user_calls"
umount "$root/etc/passwd"
umount "$root/etc/passwd" "$root/usr/bin/systemctl" "$root/run"

echo "== dpkg -r, dpkg -P (the services were left on: removal switches them off)"
# The companion enabled for every person, as an administrator may have: removal takes that away.
in_root systemctl --global enable --quiet "${companion[@]}" || fail "enabling the companion for the users"
# shellcheck disable=SC2086
in_root dpkg -r $packages || fail "dpkg -r"
in_root test -e "$enabled_link" && fail "removal left $daemon enabled"
if [ -n "$indicator" ]; then
  for _ in $(seq 50); do kill -0 "$indicator" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$indicator" 2>/dev/null && { fail "removal left the upgraded indicator running"; kill "$indicator"; }
fi
for unit in "${companion[@]}"; do
  [ -z "$(in_root find /etc/systemd/user -name "$unit")" ] || fail "removal left $unit enabled for the users"
done
# shellcheck disable=SC2086
in_root dpkg -P $packages || fail "dpkg -P"

echo "== left behind"
# What the overlay kept: dpkg's records and logs, the package files copied in, and folders copied
# up unchanged; anything else was left, changed or removed by the packages.
while IFS= read -r -d '' kept; do
  path=${kept#"$work/upper"}
  case $path in
    /var/lib/dpkg | /var/lib/dpkg/* | /var/log | /var/log/* | /var/cache | /var/cache/* | \
      /tmp | /tmp/* | /dev | /proc) continue ;;
  esac
  if [ -c "$kept" ] && [ "$(stat -c %t:%T "$kept")" = 0:0 ]; then
    fail "removed: $path"
  elif [ ! -e "$path" ] && [ ! -L "$path" ]; then
    fail "left behind: $path"
  elif [ "$(stat -c '%F %a %u %g' "$kept")" != "$(stat -c '%F %a %u %g' "$path")" ]; then
    fail "changed: $path ($(stat -c '%F %a %u %g' "$kept"), was $(stat -c '%F %a %u %g' "$path"))"
  elif [ -L "$kept" ] && [ "$(readlink "$kept")" != "$(readlink "$path")" ]; then
    fail "changed: $path"
  elif [ -f "$kept" ] && ! cmp -s "$kept" "$path"; then
    fail "changed: $path"
  fi
done < <(find "$work/upper" -mindepth 1 -print0)

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "installed, switched on and off, removed and purged: nothing left behind"
