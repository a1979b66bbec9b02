#!/usr/bin/env bash
# Takes the README's pictures under a private Xvfb: the main window with the shipped
# configurations, and the teach popup; then the main window again at the desktop scales 1.5 and 2.
# Each picture is checked for a main window that is not blank.
#   scripts/screenshots.sh [OUTPUT_DIR [BIN_DIR]]   (defaults: docs/ and build/bin/)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-docs}
bin=${2:-build/bin}
mkdir -p "$out"
out=$(cd "$out" && pwd)
bin=$(cd "$bin" && pwd)
for tool in Xvfb xdotool xwininfo xwd xwdtopnm pnmcut pnmtopng ppmhist; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "screenshots: $tool is missing (scripts/install-deps.sh installs it)" >&2
		exit 1
	fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tovaris-shots-XXXXXX")
xvfb_pid=
receiver_pid=
program_pid=
cleanup() {
	exec 3>&- 2>/dev/null || true
	for pid in "$program_pid" "$receiver_pid" "$xvfb_pid"; do
		if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; fi
	done
	wait 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 30 s for a command to succeed: the machine may be loaded.
wait_for() {
	local deadline=$((SECONDS + 30))
	until "$@"; do
		if [ $SECONDS -ge $deadline ]; then
			echo "screenshots: timed out waiting for: $*" >&2
			return 1
		fi
		sleep 0.1
	done
}

# The application folder of the pictures: the program and copies of the shipped configurations,
# so that no settings of the user's and no earlier run show in them.
mkdir -p "$work/app/Settings" "$work/config" "$work/run"
chmod 700 "$work/run"
cp "$bin/tovaris" "$work/app/"
cp -R Configurations "$work/app/Configurations"

# Room for the main window at scale 2.
screen_width=1400
screen_height=1000
Xvfb -displayfd 5 -screen 0 ${screen_width}x${screen_height}x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for test -s "$work/display"
export DISPLAY=:$(head -n1 "$work/display")

mkfifo "$work/commands"
"$bin/tovaris-virtual-receiver" <"$work/commands" >"$work/replies" &
receiver_pid=$!
exec 3>"$work/commands"
wait_for test -s "$work/replies"
device=$(head -n1 "$work/replies")

# The program at a desktop scale, its status texts in a file of their own.
start_program() {
	: >"$work/status"
	XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
		TOVARIS_SERIAL_PORTS="$device" \
		TOVARIS_STATUS_LOG="$work/status" TOVARIS_SCALE="$1" "$work/app/tovaris" 3>&- \
		>"$work/program.log" 2>&1 &
	program_pid=$!
}
stop_program() {
	kill -TERM "$program_pid" 2>/dev/null || true
	wait "$program_pid" 2>/dev/null || true
	program_pid=
}
start_program 1

status_shown() { grep -qxF "$1" "$work/status" 2>/dev/null; }
wait_for status_shown "Ir receiver found!"
window=
find_window() { window=$(xdotool search --onlyvisible --name '^Tovaris  by' 2>/dev/null | head -n1) && [ -n "$window" ]; }
wait_for find_window

# The window's place and size on the screen, from xwininfo.
geometry() {
	local id=$1 info
	info=$(xwininfo -id "$id")
	local x y w h
	x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
	y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
	w=$(sed -n 's/.*Width: *//p' <<<"$info")
	h=$(sed -n 's/.*Height: *//p' <<<"$info")
	echo "$x $y $w $h"
}

# Grabs the screen into screen.ppm; true when it is the same as the grab before, so that a
# picture is taken once drawing has settled (nothing reports that it has).
settled() {
	xwd -root -silent >"$work/screen.xwd"
	xwdtopnm "$work/screen.xwd" 2>/dev/null >"$work/screen.ppm"
	local same=1
	if [ -e "$work/last.ppm" ] && cmp -s "$work/screen.ppm" "$work/last.ppm"; then same=0; fi
	cp "$work/screen.ppm" "$work/last.ppm"
	return $same
}

# The main window's part of the last grab has many colours: text and controls are drawn.
drawn() {
	local mx my mw mh colours
	read -r mx my mw mh < <(geometry "$window")
	colours=$(pnmcut -left "$mx" -top "$my" -width "$mw" -height "$mh" "$work/screen.ppm" |
		ppmhist -noheader | wc -l)
	[ "$colours" -ge 8 ]
}

# Waits for a settled screen with the main window drawn and writes the given rectangle of it as a
# PNG; fails when the main window stays blank.
capture() {
	local file=$1 x=$2 y=$3 w=$4 h=$5
	# The pointer off the windows, so that no tooltip shows in the picture.
	xdotool mousemove 0 0
	ready() { settled && drawn; }
	if ! wait_for ready 2>/dev/null; then
		echo "screenshots: the main window is blank or never settles in $file" >&2
		return 1
	fi
	pnmcut -left "$x" -top "$y" -width "$w" -height "$h" "$work/screen.ppm" | pnmtopng >"$file.part"
	mv "$file.part" "$file"
	echo "$file"
}

capture "$out/main-window.png" $(geometry "$window")

# Teach mode, then a function button: the popup waits for a key.
xdotool mousemove --window "$window" 20 45 click 1
wait_for status_shown "TEACH MODE! (Teached: 0)"
xdotool mousemove --window "$window" 250 74 click 1
popup=
find_popup() { popup=$(xdotool search --onlyvisible --name '^Press a key' 2>/dev/null | head -n1) && [ -n "$popup" ]; }
wait_for find_popup
read -r mx my mw mh < <(geometry "$window")
read -r px py pw ph < <(geometry "$popup")
# The smallest rectangle holding both windows, with a margin.
left=$(( (mx < px ? mx : px) - 8 )); top=$(( (my < py ? my : py) - 8 ))
right=$(( (mx + mw > px + pw ? mx + mw : px + pw) + 8 ))
bottom=$(( (my + mh > py + ph ? my + mh : py + ph) + 8 ))
[ $left -lt 0 ] && left=0
[ $top -lt 0 ] && top=0
[ $right -gt $screen_width ] && right=$screen_width
[ $bottom -gt $screen_height ] && bottom=$screen_height
rm -f "$work/last.ppm"
capture "$out/teach-popup.png" $left $top $((right - left)) $((bottom - top))

for scale in 1.5 2; do
	stop_program
	start_program "$scale"
	wait_for status_shown "Ir receiver found!"
	wait_for find_window
	rm -f "$work/last.ppm"
	capture "$out/main-window-${scale}x.png" $(geometry "$window")
done
