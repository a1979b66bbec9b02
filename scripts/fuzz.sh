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
# Each target runs inside a folder of its own, its corpus, log and any crash input in it, so that
# nothing lands in the checkout (libFuzzer writes crash-* and fuzz-N.log files where it runs).
for target in "${targets[@]}"; do
	name=$(basename "$target")
	executable="$PWD/$target"
	run=$(mktemp -d)
	mkdir "$run/corpus"
	seeds=()
	[ -d "fuzz/corpus/$name" ] && seeds=("$PWD/fuzz/corpus/$name")
	echo "--- $name for ${seconds}s"
	(cd "$run" && ASAN_OPTIONS="detect_leaks=1" "$executable" -max_total_time="$seconds" \
		-rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 -artifact_prefix="$run/" \
		corpus "${seeds[@]}" 2>fuzz.log) || {
		tail -n 60 "$run/fuzz.log"
		echo "fuzz target $name failed; its log and input are in $run" >&2
		exit 1
	}
	grep -E 'stat::number_of_executed_units|Done' "$run/fuzz.log" | tail -n 2 || true
	rm -rf "$run"
done
