#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program against the virtual receiver. Lines
# typed here go to the virtual receiver (try: key 01 02 03 04 05 06). Ctrl-D or Ctrl-C ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh normal

bin=build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/tovaris-run-XXXXXX")
receiver_pid=
program_pid=

cleanup() {
	trap - INT TERM EXIT
	exec 3>&- || true
	if [ -n "$program_pid" ]; then kill -TERM "$program_pid" 2>/dev/null || true; fi
	if [ -n "$receiver_pid" ]; then kill -TERM "$receiver_pid" 2>/dev/null || true; fi
	wait 2>/dev/null || true
	rm -rf "$work"
}
trap 'cleanup; exit 0' INT TERM
trap cleanup EXIT
# A receiver that has quit must not take the script with it.
trap '' PIPE

mkfifo "$work/commands" "$work/replies"
"$bin/tovaris-virtual-receiver" <"$work/commands" >"$work/replies" &
receiver_pid=$!
exec 3>"$work/commands"
exec 4<"$work/replies"
if ! IFS= read -r device <&4; then
	echo "The virtual receiver did not start." >&2
	exit 1
fi
# Its acknowledgements are of no interest here, but for the count of probes, which tells that the
# program has found it; its complaints are. No helper
# may keep the command pipe open (3>&-): the receiver ends when the last writer, this script, closes it.
(while IFS= read -r reply; do
	case "$reply" in
		"ok "[1-9]*) : >"$work/found" ;;
		ok*) ;;
		*) printf 'virtual receiver: %s\n' "$reply" >&2 ;;
	esac
done) <&4 3>&- &
exec 4<&-

TOVARIS_SERIAL_PORTS="$device" "$bin/tovaris" 3>&- &
program_pid=$!

cat <<EOF
Tovaris is searching for the receiver; a virtual IRman waits on $device.
Type commands for the virtual receiver, one per line; the window's status line shows each key:
  key 01 02 03 04 05 06            press a key once ("Key <01,...>", then "No key is pressed")
  hold 0a 0b 0c 0d 0e 0f 10 100    hold a key for a second (ten codes, 100 ms apart)
  help                             every command of the virtual receiver
To teach a key: tick Teach, press a function button, then hold a key as above.
Ctrl-D or Ctrl-C ends.
EOF

# Codes sent before the receiver is found would be thrown away by the search: wait until it has
# been probed.
for _ in $(seq 100); do
	[ -e "$work/found" ] && break
	printf 'probes\n' >&3
	sleep 0.1
done

while IFS= read -r line; do
	printf '%s\n' "$line" >&3 || break
	[ "$line" = quit ] && break
done
# Let the last key's release come before the end.
printf 'pause 400\n' >&3 2>/dev/null || true
exec 3>&-
wait "$receiver_pid" 2>/dev/null || true
receiver_pid=
