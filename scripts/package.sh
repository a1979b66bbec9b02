#!/usr/bin/env bash
# Builds the Debian package: OUT_DIR/tovaris_<version>_<arch>.deb, and checks it with lintian.
#   scripts/package.sh OUT_DIR [BUILD_DIR]
# Without BUILD_DIR the programs are built in a clean tree of their own (build-package/, made
# afresh); with it, that tree's programs are packaged as they are, without building (the tests
# package the tree they run from).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
	echo "usage: scripts/package.sh OUT_DIR [BUILD_DIR]" >&2
	exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)

for tool in cmake cpack dpkg-deb dpkg-shlibdeps; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "package.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
		exit 1
	fi
done

if [ $# -eq 2 ]; then
	build=$(cd "$2" && pwd)
else
	build=$PWD/build-package
	rm -rf "$build"
	cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVARIS_WERROR=ON \
		-DTOVARIS_BENCH=OFF >/dev/null
	cmake --build "$build" --target tovaris_installable
fi

# CPack's work folder goes away afterwards; only the package is kept.
work=$(mktemp -d "${TMPDIR:-/tmp}/tovaris-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log") || {
	cat "$work/cpack.log" >&2
	exit 1
}
shopt -s nullglob
packages=("$work"/tovaris_*.deb)
if [ ${#packages[@]} -ne 1 ]; then
	echo "package.sh: cpack made no single package" >&2
	cat "$work/cpack.log" >&2
	exit 1
fi
deb="$out/$(basename "${packages[0]}")"
mv "${packages[0]}" "$deb"

if command -v lintian >/dev/null 2>&1; then
	# Errors fail the package; warnings are shown.
	report=$(lintian --tag-display-limit 0 "$deb" || true)
	[ -z "$report" ] || echo "$report" >&2
	if grep -q '^E: ' <<<"$report"; then
		echo "package.sh: lintian reports errors" >&2
		exit 1
	fi
else
	echo "package.sh: lintian is missing, the package is not checked" >&2
fi
echo "$deb"
