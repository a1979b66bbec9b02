#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   the formatting check; the whole suite; the threaded tests under ThreadSanitizer; the whole
#   suite under AddressSanitizer with UndefinedBehaviorSanitizer; every fuzz target for a bounded
#   time.
# TOVARIS_FUZZ_SECONDS sets the time per fuzz target (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

step() { printf '\n=== %s\n' "$*"; }
# What the sanitizers are told to pass over inside system libraries, each entry with its reason.
suppressions="$PWD/tests/sanitizers"

step "formatting"
scripts/check-format.sh

step "build and test"
scripts/build.sh normal
ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs"

step "ThreadSanitizer: threaded tests"
scripts/build.sh tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$suppressions/tsan.supp" \
	ctest --test-dir build-tsan --no-tests=error --output-on-failure -j "$jobs" -L thread

step "AddressSanitizer and UndefinedBehaviorSanitizer: whole suite"
scripts/build.sh asan
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
	LSAN_OPTIONS="suppressions=$suppressions/lsan.supp" \
	ctest --test-dir build-asan --no-tests=error --output-on-failure -j "$jobs"

step "fuzz targets"
scripts/build.sh fuzz
LSAN_OPTIONS="suppressions=$suppressions/lsan.supp" scripts/fuzz.sh "${TOVARIS_FUZZ_SECONDS:-30}"

step "all tests passed"
