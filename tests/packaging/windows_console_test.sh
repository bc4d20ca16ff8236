#!/usr/bin/env bash
# On a console, ovpack.exe's UTF-8 texts need the console's output code
# page to be UTF-8: the tool switches it for its run and restores it at
# its exit, after a failing run as after a good one. script(1) gives Wine
# a terminal, of which Wine makes a console (code page 437 here); a probe
# built here prints the console's output code page between the runs.
#
# Wine's C runtime writes an unbuffered stream to the console a byte at a
# time and Wine's console decodes each write alone, so under Wine a
# two-byte character shows as two U+FFFD; the C runtime of Windows writes
# each call whole. What shows the switch here is that the name does not
# show as the code page 437 characters of its two bytes ("├⌐").
# Usage: windows_console_test.sh WINE OVPACK_EXE MINGW_CXX
set -euo pipefail
wine=$1
exe=$2
cxx=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

command -v script >/dev/null || fail "script(1) is missing (Debian package bsdutils)"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ovpack-console-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
cat >probe.cc <<'PROBE'
#include <windows.h>
#include <cstdio>
int main() { std::printf("code page %u\n", GetConsoleOutputCP()); }
PROBE
"$cxx" -O2 -static probe.cc -o probe.exe
cp "$exe" ovpack.exe

# Without a pseudo-terminal (a container without /dev/pts) there is no
# console to test: the test is skipped, and ctest says so.
if ! script -qec true /dev/null >/dev/null 2>&1; then
  echo "skipped: script(1) cannot open a pseudo-terminal here"
  exit 77
fi
# The console's cursor moves stand for the spaces: the words are compared
# without them.
transcript=$(script -qec "\"$wine\" cmd /c 'probe.exe & ovpack.exe nosuch-é.bin & probe.exe & ovpack.exe --version >NUL & probe.exe'" /dev/null |
  sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r ')
pages=$(grep -a '^codepage' <<<"$transcript" || true)
[ "$(wc -l <<<"$pages")" = 3 ] || fail "the probe did not print three code pages: $transcript"
first=$(head -n 1 <<<"$pages")
[ "$first" != codepage65001 ] || fail "the console starts in UTF-8, so the test shows nothing"
[ "$(sort -u <<<"$pages")" = "$first" ] || fail "the console's code page was not restored: $pages"
line=$(grep -a 'cannotopenimage' <<<"$transcript") || fail "ovpack printed no error line: $transcript"
grep -aq "nosuch-" <<<"$line" || fail "the error line does not name the image: $line"
! grep -aq '├⌐' <<<"$line" || fail "the name shows in the console's code page, not as UTF-8: $line"
echo "windows console: ok ($first before and after)"
