#!/usr/bin/env bash
# Runs every fuzz target of build-fuzz/ for a bounded time, from its seed corpus in fuzz/corpus/NAME.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}

shopt -s nullglob
targets=(build-fuzz/bin/fuzz_*)
# An empty build (a broken option, a target renamed) must not pass for a fuzzed one.
if [ ${#targets[@]} -eq 0 ]; then
	echo "no fuzz targets in build-fuzz/bin: build them with scripts/build.sh fuzz" >&2
	exit 1
fi
for target in "${targets[@]}"; do
	name=$(basename "$target")
	work=$(mktemp -d)
	seeds=()
	[ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
	echo "--- $name for ${seconds}s"
	ASAN_OPTIONS="detect_leaks=1" "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
		-malloc_limit_mb=512 -print_final_stats=1 "$work" "${seeds[@]}" 2>"$work.log" || {
		tail -n 60 "$work.log"
		echo "fuzz target $name failed" >&2
		exit 1
	}
	grep -E 'stat::number_of_executed_units|Done' "$work.log" | tail -n 2 || true
	rm -rf "$work" "$work.log"
done
