#!/usr/bin/env bash
# Fails, listing them, when files of kits src tools tests bench fuzz differ from .clang-format.
#   scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

differing=()
while IFS= read -r -d '' file; do
	clang-format --dry-run --Werror "$file" 2>/dev/null || differing+=("$file")
done < <(find kits src tools tests bench fuzz \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if [ ${#differing[@]} -gt 0 ]; then
	echo "formatted differently from .clang-format (clang-format --dry-run FILE shows where):" >&2
	printf '  %s\n' "${differing[@]}" >&2
	exit 1
fi
echo "every file is formatted as .clang-format says"
