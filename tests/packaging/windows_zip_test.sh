#!/usr/bin/env bash
# Makes the Windows zip from the MinGW-w64 build, unpacks it into a scratch
# folder and runs the ovpack.exe in it under Wine: the release artefact
# holds a working tool and its documents, and nothing needs to be beside it.
# Usage: windows_zip_test.sh CPACK MINGW_BUILD_DIR WINE
set -euo pipefail
cpack=$1
build=$2
wine=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ovpack-zip-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$scratch/package" >/dev/null
zip=$scratch/package/ovpack-1.01-win64.zip
[ -f "$zip" ] || fail "no ovpack-1.01-win64.zip: $(ls "$scratch/package")"
top=ovpack-1.01-win64
listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' $top/LICENSE.txt $top/README.md $top/cmake/ovpackConfig.cmake \
  $top/cmake/ovpackConfigVersion.cmake $top/cmake/ovpackFunctions.cmake $top/cmake/ovpackTargets-release.cmake \
  $top/cmake/ovpackTargets.cmake $top/ovpack.exe $top/ovpack.txt | sort)
[ "$listing" = "$expected" ] || fail "the zip holds: $listing"

unzip -q "$zip" -d "$scratch/unpacked"
dir=$scratch/unpacked/$top
grep -q '^Copyright (c) 2026 the ovpack authors$' "$dir/LICENSE.txt" || fail "LICENSE.txt holds no copyright line"
grep -q -- '--output=file' "$dir/ovpack.txt" || fail "ovpack.txt does not document --output"
! grep -q $'\b' "$dir/ovpack.txt" || fail "ovpack.txt holds overstrike backspaces"

# Run from the unpacked folder, in a working directory of its own.
mkdir "$scratch/work"
cd "$scratch/work"
printf 'abc' >app.bin
[ "$("$wine" "$dir/ovpack.exe" --version | head -n 1)" = "ovpack version 1.01" ] ||
  fail "the zipped ovpack.exe reports another version"
[ "$("$wine" "$dir/ovpack.exe" app.bin -t58213 --output=app.ovp)" = "app.ovp: program checksum 0x61c4" ] ||
  fail "the zipped ovpack.exe does not pack"
[ "$("$wine" "$dir/ovpack.exe" --verify app.ovp)" = "app.ovp: ok, program size 3, program checksum 0x61c4" ] ||
  fail "the zipped ovpack.exe's data file does not verify"
echo "windows zip: ok"
