#!/usr/bin/env bash
# Installs the built tool into a scratch prefix and builds examples/firmware
# against it, as a firmware project would: find_package(ovpack), an ELF
# linked with the example's linker script, and ovpack_add_data_file(). The
# data file is checked with the installed tool's --verify --json, its image
# bytes against objcopy's (with 0xFF in the gaps, as flash is erased), and
# the rules for what is made again. With
# arm-none-eabi-gcc installed, the example is built for a Cortex-M0+ too.
# Usage: cmake_example_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
example=$source_dir/examples/firmware

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ovpack-example-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
ovpack=$scratch/prefix/bin/ovpack

# json FILE EXPRESSION: the value of a python expression over the JSON report
# of `ovpack --verify --json FILE` (named r).
json() {
  "$ovpack" --verify --json "$1" | python3 -c "import json, sys; r = json.load(sys.stdin); print($2)"
}

# check_build NAME OBJCOPY [CMAKE ARGUMENTS...]
check_build() {
  local name=$1 objcopy=$2
  shift 2
  local tree=$scratch/$name
  # A copy of the example, so that its option file can be edited.
  cp -r "$example" "$scratch/$name-source"
  "$cmake" -S "$scratch/$name-source" -B "$tree" -DCMAKE_PREFIX_PATH="$scratch/prefix" "$@" >"$scratch/log" 2>&1 ||
    { cat "$scratch/log"; fail "$name: the example does not configure"; }
  "$cmake" --build "$tree" >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "$name: the example does not build"; }
  local data=$tree/line3.ovp
  [ -f "$data" ] || fail "$name: no data file line3.ovp"
  # The packing ran through the installed tool, not some other ovpack.
  grep -q "$ovpack" "$tree"/CMakeFiles/firmware_data.dir/build.make 2>/dev/null ||
    grep -rqs "$ovpack" "$tree"/build.ninja || fail "$name: the data file was not made by the installed tool"

  "$objcopy" -O binary --gap-fill 0xff "$tree/firmware.elf" "$scratch/$name.bin"
  cmp <(tail -c +85 "$data") "$scratch/$name.bin" || fail "$name: the image in the data file is not objcopy's"
  [ "$(json "$data" "r['ok'], r['target_name'], r['tvsrc_select'], r['buzzer_select'], r['verify_select'], hex(r['program_address']), r['program_size']")" = \
    "True 58213 2 1 1 0x8000 $(stat -c %s "$scratch/$name.bin")" ] ||
    fail "$name: data file fields: $(json "$data" r)"

  # Nothing changed: nothing is packed again. An option file or the image
  # changed: the data file is made again.
  local before
  before=$(stat -c %Y.%N "$data")
  "$cmake" --build "$tree" >/dev/null
  [ "$(stat -c %Y.%N "$data")" = "$before" ] || fail "$name: a second build packed again"
  sleep 1
  sed -i 's/^-t58213$/-t58214/' "$scratch/$name-source/line3.txt"
  "$cmake" --build "$tree" >/dev/null
  [ "$(json "$data" "r['target_name']")" = 58214 ] || fail "$name: an edited option file was not applied"
  sed -i 's/firmware example 1.0/firmware example 1.1/' "$scratch/$name-source/firmware.c"
  "$cmake" --build "$tree" >/dev/null
  "$objcopy" -O binary --gap-fill 0xff "$tree/firmware.elf" "$scratch/$name.bin"
  cmp <(tail -c +85 "$data") "$scratch/$name.bin" || fail "$name: a changed program was not packed again"
  echo "cmake example, $name: ok"
}

check_build host objcopy
if command -v arm-none-eabi-gcc >/dev/null; then
  check_build cortex-m0plus arm-none-eabi-objcopy -DCMAKE_TOOLCHAIN_FILE="$example/arm-none-eabi.cmake"
fi

# The version file: 1.01 and 1.0 are found, 2 is not.
mkdir -p "$scratch/version"
cat >"$scratch/version/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.20)
project(version_check NONE)
find_package(ovpack ${WANTED} REQUIRED)
END
"$cmake" -S "$scratch/version" -B "$scratch/version/1.0" -DWANTED=1.0 -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null ||
  fail "find_package(ovpack 1.0) failed"
if "$cmake" -S "$scratch/version" -B "$scratch/version/2" -DWANTED=2 -DCMAKE_PREFIX_PATH="$scratch/prefix" \
  >/dev/null 2>&1; then
  fail "find_package(ovpack 2) found version 1.01"
fi
echo "cmake example: ok"
