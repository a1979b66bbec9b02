#!/usr/bin/env bash
# Installs what the build, the program and the tests need, from Debian's packages.
# As root it runs apt-get; otherwise it names what is missing and fails.
set -euo pipefail

packages=(
	build-essential cmake ninja-build pkg-config git
	clang libclang-rt-dev clang-format
	libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
	libx11-dev libxkbcommon-dev libcairo2-dev libpango1.0-dev libglib2.0-dev libharfbuzz-dev libfontconfig-dev fonts-dejavu-core
	xvfb xauth xdotool xclip x11-utils x11-apps x11-xserver-utils openbox netpbm desktop-file-utils man-db e2fsprogs
	libsystemd-dev dbus-daemon mpv mpv-mpris playerctl
	libpulse-dev pulseaudio pulseaudio-utils libxtst-dev libevdev-dev
	dpkg-dev lintian debootstrap
)

missing=()
for p in "${packages[@]}"; do
	if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
		missing+=("$p")
	fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
	if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
		exec sudo "$0" "$@"
	fi
	echo "Missing packages: ${missing[*]}" >&2
	echo "Install them with: sudo apt-get install ${missing[*]}" >&2
	exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
	apt-get update
	apt-get install -y --no-install-recommends "${missing[@]}"
fi
