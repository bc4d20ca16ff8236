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
expected=$(printf '%s\n' $top/LGPL-2.1.txt $top/LICENSE.txt $top/NOTICE.txt $top/README.txt $top/cmake/ovpackConfig.cmake \
  $top/cmake/ovpackConfigVersion.cmake $top/cmake/ovpackFunctions.cmake $top/cmake/ovpackTargets-release.cmake \
  $top/cmake/ovpackTargets.cmake $top/examples/app.bin $top/examples/app.txt $top/examples/line.bat \
  $top/ovpack.exe $top/ovpack.txt | sort)
[ "$listing" = "$expected" ] || fail "the zip holds: $listing"

unzip -q "$zip" -d "$scratch/unpacked"
dir=$scratch/unpacked/$top
LC_ALL=C grep -q $'^Copyright (c) 2026 the ovpack authors\r$' "$dir/LICENSE.txt" || fail "LICENSE.txt holds no copyright line"
grep -q -- '--output=file' "$dir/ovpack.txt" || fail "ovpack.txt does not document --output"
! grep -q $'\b' "$dir/ovpack.txt" || fail "ovpack.txt holds overstrike backspaces"
# ovpack.exe holds libgcrypt and libgpg-error, which are under the LGPL
# 2.1: its text, and a notice naming each one's Debian source package and
# where the tool's own source is.
diff <(tr -d '\r' <"$dir/LGPL-2.1.txt") /usr/share/common-licenses/LGPL-2.1 >/dev/null ||
  fail "LGPL-2.1.txt is not the LGPL 2.1's text"
for dev in libgcrypt-mingw-w64-dev:libgcrypt libgpg-error-mingw-w64-dev:libgpg-error; do
  source=$(dpkg-query -W -f='${source:Package} ${source:Version}' "${dev%%:*}")
  upstream=${source#* }
  LC_ALL=C grep -qxF "  ${dev#*:} ${upstream%-*}: Debian source package $source"$'\r' "$dir/NOTICE.txt" ||
    fail "NOTICE.txt does not name ${dev#*:} from $source"
done
grep -q 'complete source of ovpack, under the MIT licence, is available' "$dir/NOTICE.txt" ||
  fail "NOTICE.txt does not say where the tool's source is"

# The text files are for Notepad: every line ends in CR LF, the last one
# too, and no CR stands anywhere else.
for text in ovpack.txt README.txt LICENSE.txt NOTICE.txt LGPL-2.1.txt examples/app.txt examples/line.bat; do
  file=$dir/$text
  [ -s "$file" ] || fail "$text is empty"
  ! LC_ALL=C grep -q -v $'\r$' "$file" || fail "$text has a line that does not end in CR LF"
  ! LC_ALL=C grep -q $'\r.' "$file" || fail "$text has a CR that does not end a line"
  [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$text does not end with CR LF"
done
# The text manual of the Windows build: its WINDOWS section, and none of
# the paths that only Linux has.
LC_ALL=C grep -q $'^WINDOWS\r$' "$dir/ovpack.txt" || fail "ovpack.txt has no WINDOWS section"
for topic in 'Quoting in cmd and PowerShell' 'Batch files' 'Option files from Notepad' 'Paths' 'Help and wildcards'; do
  LC_ALL=C grep -q "^   $topic"$'\r$' "$dir/ovpack.txt" || fail "ovpack.txt's WINDOWS section has no '$topic'"
done
! grep -q 'bash-completion' "$dir/ovpack.txt" || fail "ovpack.txt names the bash completion's path"
! grep -q '/dev/stdin' "$dir/ovpack.txt" || fail "ovpack.txt names /dev/stdin"

# Run from the unpacked folder, in a working directory of its own.
mkdir "$scratch/work"
cd "$scratch/work"
printf 'abc' >app.bin
[ "$("$wine" "$dir/ovpack.exe" --version | head -n 1)" = "ovpack version 1.01" ] ||
  fail "the zipped ovpack.exe reports another version"
[ "$("$wine" "$dir/ovpack.exe" app.bin -t58213 --output=app.ovp)" = "app.ovp: program checksum 0x61c4" ] ||
  fail "the zipped ovpack.exe does not pack"
# The image's SHA-256 is that of "abc", the example of FIPS 180-2.
abc_sha256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
[ "$("$wine" "$dir/ovpack.exe" --verify app.ovp)" = \
  "app.ovp: ok, program size 3, program checksum 0x61c4, image SHA-256 $abc_sha256" ] ||
  fail "the zipped ovpack.exe's data file does not verify"
echo "windows zip: ok"
