#!/usr/bin/env bash
# Installs the Debian package on a fresh Debian of this machine's release, in a chroot, and checks
# it as a user would meet it: apt-get resolves its Depends, a normal account starts the program
# by its menu entry under a private X server and saves a setting into its own folders, the
# bridges start by their desktop entries, and a purge leaves nothing of the package behind.
#   sudo scripts/check-package.sh DEB WORK_DIR
# WORK_DIR keeps the fresh system (base/, made by debootstrap once) for the next run; each run
# installs into a copy of it (chroot/), removed at the end. Needs root, debootstrap and the
# network (Debian's mirror). Not run by the tests: it takes minutes and root.
set -euo pipefail

if [ $# -ne 2 ]; then
	echo "usage: sudo scripts/check-package.sh DEB WORK_DIR" >&2
	exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
	echo "check-package.sh: needs root (debootstrap, chroot)" >&2
	exit 1
fi
for tool in debootstrap unshare chroot; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "check-package.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
		exit 1
	fi
done
deb=$(realpath "$1")
mkdir -p "$2"
work=$(realpath "$2")
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [ ! -f "$work/base/etc/debian_version" ]; then
	rm -rf "$work/base"
	debootstrap --variant=minbase "$release" "$work/base" "$mirror"
fi
root=$work/chroot
rm -rf "$root"
cp -a "$work/base" "$root"
trap 'rm -rf "$root"' EXIT
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"

# Runs in the fresh system, in namespaces of its own: every process it starts ends with it, its
# mounts are seen only there; its X server listens on no socket the host shares (TCP, abstract).
cat >"$root/tmp/check.sh" <<'EOF'
set -eu
mount -t proc proc /proc
mkdir -p /dev/shm /dev/pts
mount -t tmpfs -o mode=1777 shm /dev/shm
mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts && ln -sf pts/ptmx /dev/ptmx
export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }
# Waits up to 20 s for a shell condition.
wait_for() {
	local i=0
	until eval "$1"; do
		i=$((i + 1))
		[ $i -lt 200 ] || return 1
		sleep 0.1
	done
}

# What the check itself needs, and what a desktop has (the menu's and the icons' caches).
apt-get update -q
apt-get install -y -q --no-install-recommends xvfb xauth xdotool dbus-daemon dbus-user-session \
	desktop-file-utils gtk-update-icon-cache hicolor-icon-theme >/tmp/tools.log
snapshot() {
	find / -xdev \( -path /proc -o -path /dev -o -path /tmp -o -path /var/log -o -path /var/cache \
		-o -path /var/lib/apt/lists -o -path /root -o -path /run -o -path /home \) -prune -o -print |
		sort
}
useradd -m -s /bin/sh alice
user=/home/alice
snapshot >/tmp/before.list
update-alternatives --get-selections >/tmp/alternatives.before

apt-get install -y -q /tmp/tovaris_*.deb >/tmp/install.log || { cat /tmp/install.log; exit 1; }
grep -A20 'NEW packages' /tmp/install.log | sed '/^[0-9]* upgraded/q'
dpkg-query -W -f='${Status}\n' tovaris | grep -q 'install ok installed' || fail "not installed"
dpkg -L tovaris >/tmp/files.list
version=$(dpkg-query -W -f='${Version}' tovaris)

alice=(setpriv --reuid=alice --regid=alice --init-groups env -i HOME=$user PATH=/usr/bin:/bin
	LANG=C.UTF-8 DISPLAY=:97 XDG_RUNTIME_DIR=$user/run
	DBUS_SESSION_BUS_ADDRESS=unix:path=$user/run/bus)
as_alice() { "${alice[@]}" "$@"; }
as_alice mkdir -m 0700 $user/run

out=$(as_alice tovaris --version) || fail "tovaris --version exits with $?"
[ "$out" = "tovaris $version" ] || fail "tovaris --version says '$out'"

"${alice[@]}" Xvfb :97 -nolisten tcp -nolisten local -screen 0 1024x768x24 >/tmp/xvfb.log 2>&1 &
wait_for '[ -S /tmp/.X11-unix/X97 ]' || { cat /tmp/xvfb.log; exit 1; }
as_alice dbus-daemon --session --address=unix:path=$user/run/bus --fork --nopidfile

# The menu entry's Exec line, as the menu starts it.
program=$(sed -n 's/^Exec=//p' /usr/share/applications/tovaris.desktop)
[ "$program" = /usr/lib/tovaris/tovaris ] || fail "the menu entry starts '$program'"
# Starts the program as the account whose command prefix the array WHO holds, saves its
# bindings as NAME by Save as, waits for the file SAVED and ends the program. (exec, so that $! is
# the program's own process.)
save_as() {
	local -n who=$1
	local name=$2 saved=$3 window= panel=
	exec "${who[@]}" "$program" >/tmp/tovaris.log 2>&1 &
	local tovaris=$!
	if ! wait_for 'window=$("${who[@]}" xdotool search --onlyvisible --name "^Tovaris  by" 2>/dev/null)'; then
		cat /tmp/tovaris.log
		fail "no main window"
	else
		echo "main window: $("${who[@]}" xdotool getwindowname "$window")"
		"${who[@]}" xdotool mousemove --window "$window" 128 368 click 1
		if wait_for 'panel=$("${who[@]}" xdotool search --onlyvisible --name "^Save current setting" 2>/dev/null)'; then
			"${who[@]}" xdotool windowfocus --sync "$panel" type --delay 20 "$name"
			"${who[@]}" xdotool key --window "$panel" Return
			wait_for "[ -s '$saved' ]" || fail "Save as wrote no $saved"
		else
			fail "no Save as panel"
		fi
	fi
	kill -TERM $tovaris
	wait $tovaris || true
	wait_for '! "${who[@]}" xdotool search --onlyvisible --name "^Tovaris  by" >/dev/null 2>&1' ||
		fail "the main window stays after the program ended"
}
save_as alice Mine $user/.local/share/tovaris/Settings/Mine.zeps
saved=$user/.local/share/tovaris/Settings/Mine.zeps
[ "$(stat -c %U "$saved" 2>/dev/null)" = alice ] || fail "$saved is not alice's"
[ -z "$(ls -A /usr/lib/tovaris/Settings)" ] || fail "alice's Save as wrote into /usr/lib/tovaris/Settings"
[ -d $user/.local/share/tovaris/Configurations ] || fail "no folder for alice's configurations"
ls -l $user/.local/share/tovaris/Settings

# The bridges: valid entries, known to the menu's MIME cache by their signatures, and each starts
# by its Exec line and answers on its signature's socket.
for entry in /usr/share/applications/tovaris*.desktop; do
	desktop-file-validate "$entry" || fail "$entry does not validate"
done
for entry in /usr/share/applications/tovaris-*.desktop; do
	exec_line=$(sed -n 's/^Exec=//p' "$entry")
	signature=$(sed -n 's/^MimeType=\([^;]*\);.*/\1/p' "$entry")
	[ -x "$exec_line" ] || { fail "$entry starts '$exec_line'"; continue; }
	grep -q "^$signature=$(basename "$entry")" /usr/share/applications/mimeinfo.cache ||
		fail "$signature is not in the MIME cache"
	socket=$user/run/tovaris/$(echo "$signature" | tr 'A-Z' 'a-z' | sed 's,/,%2f,g')
	exec "${alice[@]}" $exec_line >/tmp/bridge.log 2>&1 &
	bridge=$!
	if wait_for "[ -S '$socket' ]"; then
		echo "$(basename "$entry"): starts and listens for $signature"
	else
		cat /tmp/bridge.log
		fail "$exec_line did not register $signature"
	fi
	kill -TERM $bridge 2>/dev/null || true
	wait $bridge || true
done
[ -s /usr/share/icons/hicolor/icon-theme.cache ] || fail "no icon cache"

# root may write the application folder, so the program run by root saves its settings there,
# among the package's files: a purge takes them too.
root=(env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DISPLAY=:97
	XDG_RUNTIME_DIR=/run/user/0)
mkdir -p -m 0700 /run/user/0
save_as root Root /usr/lib/tovaris/Settings/Root.zeps

# Removing it: nothing of the package stays, nor what apt installed only for it; the user's own
# files are the user's.
apt-get remove -y -q tovaris >/tmp/remove.log || { cat /tmp/remove.log; exit 1; }
grep -i warning /tmp/remove.log || true
echo "after the removal: $(dpkg-query -W -f='${Status}' tovaris 2>&1)"
if dpkg-query -W tovaris >/dev/null 2>&1; then
	dpkg --purge tovaris >/tmp/purge.log 2>&1 || { cat /tmp/purge.log; exit 1; }
	grep -i warning /tmp/purge.log && fail "the purge warns"
fi
apt-get autoremove -y -q --purge >/tmp/autoremove.log || { cat /tmp/autoremove.log; exit 1; }
snapshot >/tmp/after.list
if ! diff /tmp/before.list /tmp/after.list; then
	fail "the file system differs after the purge"
fi
while read -r path; do
	[ "$path" != /. ] || continue
	if [ -e "$path" ] && ! grep -qxF "$path" /tmp/before.list; then
		fail "$path is left"
	fi
done </tmp/files.list
update-alternatives --get-selections | diff /tmp/alternatives.before - || fail "alternatives differ"
! ls /var/lib/dpkg/info/tovaris.* 2>/dev/null || fail "dpkg still holds tovaris"
! dpkg-query -W tovaris 2>/dev/null || fail "dpkg still knows tovaris"
left=$(grep -rIl tovaris /usr /etc /var/lib 2>/dev/null | grep -v '^/var/lib/dpkg/status-old$' || true)
[ -z "$left" ] || fail "tovaris is still named in: $left"
grep -aqs tovaris /usr/share/icons/hicolor/icon-theme.cache && fail "the icon cache names tovaris"
grep -q tovaris /usr/share/applications/mimeinfo.cache && fail "the MIME cache names tovaris"
echo "files of the package: $(wc -l </tmp/files.list); left after the purge: none found"
[ -d $user/.local/share/tovaris/Settings ] || fail "alice's settings went with the package"
exit $failed
EOF

status=0
unshare --fork --pid --mount --propagation private chroot "$root" /bin/bash /tmp/check.sh || status=$?
[ $status -eq 0 ] && echo "check-package.sh: the package installs, runs and purges cleanly"
exit $status
