#!/usr/bin/env bash
# Makes the Windows zip from the MinGW-w64 build, unpacks it into a scratch
# folder and runs the ovpack.exe in it under Wine: the release artefact
# holds a working tool and its documents, and nothing needs to be beside it.
# The README for its users is tried as they would: its quick start is
# typed into cmd and its production-line batch file is run.
# Usage: windows_zip_test.sh CPACK MINGW_BUILD_DIR WINE
set -euo pipefail
cpack=$1
build=$2
wine=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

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
# The examples are the repository's: the image as it is, the option file
# with CR LF line ends, as Notepad saves it.
cmp -s "$dir/examples/app.bin" "$source_dir/examples/app.bin" || fail "examples\\app.bin is not examples/app.bin"
diff <(tr -d '\r' <"$dir/examples/app.txt") "$source_dir/examples/app.txt" >/dev/null ||
  fail "examples\\app.txt is not examples/app.txt"
# The README keeps to ASCII, which reads the same in every code page: cmd's
# "type", for one, shows a file in the console's OEM code page.
! LC_ALL=C grep -q $'[^ -~\r]' "$dir/README.txt" || fail "README.txt holds a character outside ASCII"
readme=$(tr -d '\r' <"$dir/README.txt")

# The README's cmd sessions: "    C:\FOLDER>COMMAND" is a command typed at
# the prompt, and the indented lines after it, up to a blank line or the
# next prompt, are what it prints. The transcript of the README is the
# prompt lines with their output, minus the indentation.
awk '/^    C:\\[^>]*>/ { sub(/^    /, ""); print; shown = 1; next }
     shown && /^    / { sub(/^    /, ""); print; next }
     { shown = 0 }' <<<"$readme" >"$scratch/readme.transcript"
grep '^C:\\[^>]*>' "$scratch/readme.transcript" >"$scratch/readme.commands" || true
for typed in 'C:\Users\me>cd /d C:\ovpack-1.01-win64' 'C:\ovpack-1.01-win64>ovpack examples\app.bin -fexamples\app.txt' \
  'C:\ovpack-1.01-win64>ovpack --verify' 'C:\Users\me>set PATH=%PATH%;C:\ovpack-1.01-win64' \
  'C:\Users\me>ovpack --version' 'C:\ovpack-1.01-win64>examples\line.bat'; do
  grep -qxF "$typed" "$scratch/readme.commands" || fail "README.txt does not show $typed"
done
# What the README says the example prints, against the references: the
# checksum that the Linux packages' test finds for the same image and
# option file, the image's size and its SHA-256.
size=$(stat -c %s "$source_dir/examples/app.bin")
sha256=$(sha256sum "$source_dir/examples/app.bin" | cut -d ' ' -f 1)
after() { grep -A1 -xF "$1" "$scratch/readme.transcript" | sed -n 2p; }
[ "$(after 'C:\ovpack-1.01-win64>ovpack examples\app.bin -fexamples\app.txt')" = "program checksum 0x4f8e" ] ||
  fail "README.txt's quick start does not print program checksum 0x4f8e"
[ "$(after 'C:\ovpack-1.01-win64>ovpack --verify')" = \
  "ovpack.bin: ok, program size $size, program checksum 0x4f8e, image SHA-256 $sha256" ] ||
  fail "README.txt's quick start does not verify with the example image's size and SHA-256"
grep -q "ovpack.bin is now in the folder: $((84 + size)) bytes" <<<"$readme" ||
  fail "README.txt gives ovpack.bin another size than 84 + $size bytes"

# The commands run in one cmd, so that a "set" holds for the commands
# after it, from a batch file: for these commands, which use % only for
# variables, cmd reads a batch file as it reads what is typed. Wine's cmd
# reading standard input would not echo the commands. C:\ovpack-1.01-win64
# is the unpacked folder, and C:\Users\me a folder without the tool.
mkdir "$scratch/home"
windows_path() { "$wine" winepath -w "$1" | tr -d '\r'; }
dir_win=$(windows_path "$dir")
home_win=$(windows_path "$scratch/home")
(cd "$scratch/home" && ! "$wine" cmd /c ovpack --version >/dev/null 2>&1) ||
  fail "ovpack runs in a folder without it, off the PATH: the PATH session would prove nothing"
{
  printf '@echo off\r\n'
  n=0
  folder=
  while IFS= read -r typed; do
    n=$((n + 1))
    prompt=${typed%%>*}
    case $prompt in
      'C:\ovpack-1.01-win64') run_in=$dir_win ;;
      'C:\Users\me') run_in=$home_win ;;
      *) fail "README.txt's prompt $prompt is no folder this test knows" ;;
    esac
    [ "$run_in" = "$folder" ] || printf 'cd /d "%s"\r\n' "$run_in"
    folder=$run_in
    command=${typed#*>}
    printf 'echo ovpack-readme-command-%d\r\n%s\r\n' "$n" "${command//'C:\ovpack-1.01-win64'/$dir_win}"
  done <"$scratch/readme.commands"
} >"$scratch/readme.bat"
(cd "$scratch/home" && "$wine" cmd /c "$(windows_path "$scratch/readme.bat")" >"$scratch/cmd.out" 2>&1) ||
  fail "the README's commands exit $?: $(cat "$scratch/cmd.out")"
# cmd's own lines end in CR LF, the tool's in LF alone.
tr -d '\r' <"$scratch/cmd.out" | awk 'NR == FNR { typed[FNR] = $0; next }
  /^ovpack-readme-command-[0-9]+$/ { sub(/.*-/, ""); print typed[$0]; next }
  { print }' "$scratch/readme.commands" - >"$scratch/cmd.transcript"
diff -u "$scratch/readme.transcript" "$scratch/cmd.transcript" >&2 ||
  fail "the README's commands print other lines in cmd than the README shows (above: - README, + cmd)"
[ "$(stat -c %s "$dir/ovpack.bin")" = $((84 + size)) ] || fail "the quick start's ovpack.bin is not 84 + $size bytes"

# The batch file of the README is the one in the zip. It stops, with exit
# status 1, on a data file that lost its last byte and when the image is
# missing, before it checks anything; it ends with status 0 on a good file.
sed -n '/^    @echo off$/,/^$/p' <<<"$readme" | sed '/^$/d; s/^    //' >"$scratch/readme.bat.txt"
[ -s "$scratch/readme.bat.txt" ] || fail "README.txt shows no batch file"
diff <(tr -d '\r' <"$dir/examples/line.bat") "$scratch/readme.bat.txt" >/dev/null ||
  fail "examples\\line.bat is not the batch file README.txt shows"
line() {
  (cd "$1" && "$wine" cmd /c 'examples\line.bat' "${@:2}" >"$scratch/line.out" 2>&1) || echo "exit $?" >>"$scratch/line.out"
  tr -d '\r' <"$scratch/line.out"
}
unzip -q "$zip" -d "$scratch/line"
line_dir=$scratch/line/$top
out=$(line "$line_dir")
[ "$out" = "line3.ovp: program checksum 0x4f8e
line3.ovp: ok, program size $size, program checksum 0x4f8e, image SHA-256 $sha256
line3.ovp: ready for the programmer" ] || fail "examples\\line.bat on the example: $out"
head -c -1 "$line_dir/line3.ovp" >"$line_dir/short.ovp"
out=$(line "$line_dir" short.ovp)
grep -qxF "short.ovp: program_size: stored 0x$(printf %08x "$size"), expected 0x$(printf %08x $((size - 1)))" <<<"$out" ||
  fail "examples\\line.bat short.ovp does not report the lost byte: $out"
[ "$(tail -n 2 <<<"$out")" = "short.ovp: STOP, do not program it
exit 1" ] || fail "examples\\line.bat does not stop on a damaged data file: $out"
rm "$line_dir/line3.ovp" "$line_dir/examples/app.bin"
out=$(line "$line_dir")
if [ "$(wc -l <<<"$out")" != 3 ] || ! grep -q "^ovpack: .*'examples.app.bin'" <<<"$out" ||
  [ "$(tail -n 2 <<<"$out")" != "line3.ovp: STOP, do not program it
exit 1" ]; then
  fail "examples\\line.bat without its image does not stop after packing: $out"
fi
[ ! -e "$line_dir/line3.ovp" ] || fail "examples\\line.bat without its image leaves a line3.ovp"

# What README.txt says of option files and names. Notepad's encodings:
# UTF-8 with its byte-order mark, and UTF-16 with its mark in either order.
cd "$scratch/work"
app_txt=$dir/examples/app.txt
{ printf '\357\273\277'; cat "$app_txt"; } >utf8-bom.txt
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$app_txt"; } >utf16le.txt
{ printf '\376\377'; iconv -f UTF-8 -t UTF-16BE "$app_txt"; } >utf16be.txt
for settings in utf8-bom.txt utf16le.txt utf16be.txt; do
  [ "$("$wine" "$dir/ovpack.exe" "$dir/examples/app.bin" "-f$settings" -q --output=enc.ovp && "$wine" "$dir/ovpack.exe" -c enc.ovp)" = \
    "program checksum 0x4f8e" ] || fail "the example's option file saved as $settings packs otherwise"
done
# Names in any characters: an accented letter and the euro sign, which
# the ANSI code page of a Western Windows (1252, Wine's here) holds, and
# Chinese ones, which it does not, in a folder's and a file's name; the
# names on disk are those given.
e=$'\xc3\xa9'
euro=$'\xe2\x82\xac'
fw=$'\xe5\x9b\xba\xe4\xbb\xb6'
mkdir "caf$e 3"
cp "$dir/examples/app.bin" "caf$e 3/app $euro$fw.bin"
if ! "$wine" "$dir/ovpack.exe" "caf$e 3\\app $euro$fw.bin" -f"$app_txt" -q "--output=caf$e 3\\d$e$euro$fw.ovp" ||
  ! "$wine" "$dir/ovpack.exe" --verify "caf$e 3\\d$e$euro$fw.ovp" >/dev/null || [ ! -f "caf$e 3/d$e$euro$fw.ovp" ]; then
  fail "names with an accented letter, the euro sign and Chinese characters do not work"
fi
# "ovpack /?" is the help, as cmd users would look for it.
help=$("$wine" "$dir/ovpack.exe" --help)
grep -q -- '--verify' <<<"$help" || fail "ovpack --help does not name --verify"
[ "$("$wine" "$dir/ovpack.exe" '/?')" = "$help" ] || fail "ovpack /? is not ovpack --help"
# A data file whose path, folders included, is longer than the 260
# characters of old.
work_win=$(windows_path "$scratch/work")
folder=$(printf '%*s' 150 '' | tr ' ' d)
mkdir "$folder"
name=$folder\\$(printf '%*s' $((300 - ${#work_win} - 1 - 151)) '' | tr ' ' n)
[ $((${#work_win} + 1 + ${#name})) = 300 ] || fail "the long name is $((${#work_win} + 1 + ${#name})) characters"
[ "$("$wine" "$dir/ovpack.exe" "$dir/examples/app.bin" -f"$app_txt" -q --output="$name" &&
  "$wine" "$dir/ovpack.exe" -c "$work_win\\$name")" = "program checksum 0x4f8e" ] ||
  fail "a data file with a path of 300 characters is not written"

echo "windows zip: ok"
