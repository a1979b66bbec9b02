#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
#   scripts/run.sh              with the virtual remote: a window whose keys drive a virtual IRman,
#                               first in the device list, the machine's own receivers after it
#   scripts/run.sh --hardware   with the machine's receivers only, as the installed program runs
# Closing the program's window, or Ctrl-C here, ends both.
set -euo pipefail
cd "$(dirname "$0")/.."

hardware=false
case "${1:-}" in
	"") ;;
	--hardware) hardware=true ;;
	*)
		echo "usage: scripts/run.sh [--hardware]" >&2
		exit 2
		;;
esac

scripts/install-deps.sh
scripts/build.sh normal
bin=build/bin

if $hardware; then
	exec "$bin/tovaris"
fi

# The devices the program would search on its own, as the monitor reads them: listed after the
# virtual remote, they are searched once it is closed.
machine_ports() {
	env -u TOVARIS_SERIAL_PORTS "$bin/tovaris-monitor" --list | cut -f1 | paste -sd: -
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tovaris-run-XXXXXX")
remote_pid=
program_pid=

cleanup() {
	trap - INT TERM EXIT
	if [ -n "$program_pid" ]; then kill -TERM "$program_pid" 2>/dev/null || true; fi
	if [ -n "$remote_pid" ]; then kill -TERM "$remote_pid" 2>/dev/null || true; fi
	wait 2>/dev/null || true
	rm -rf "$work"
}
trap 'cleanup; exit 0' INT TERM
trap cleanup EXIT

"$bin/tovaris-virtual-remote" >"$work/remote" &
remote_pid=$!
device=
for _ in $(seq 100); do
	if IFS= read -r device <"$work/remote" && [ -n "$device" ]; then break; fi
	if ! kill -0 "$remote_pid" 2>/dev/null; then break; fi
	sleep 0.1
done
if [ -z "$device" ]; then
	echo "The virtual remote did not start." >&2
	exit 1
fi

ports=$device
machine=$(machine_ports)
if [ -n "$machine" ]; then ports="$ports:$machine"; fi

TOVARIS_SERIAL_PORTS="$ports" "$bin/tovaris" &
program_pid=$!

cat <<EOF_TEXT
Tovaris searches $ports in this order; the virtual remote waits on $device.
Click a key of the virtual remote: the main window's status line shows its code. Hold the mouse
button on a key to hold it (its code comes again every 100 ms).
To teach a key: tick Teach, press a function button, then hold a key of the virtual remote.
Closing the virtual remote leaves the program to the machine's own receivers; closing the program's
window or Ctrl-C here ends both.
EOF_TEXT

wait "$program_pid" || true
program_pid=
