#!/usr/bin/env bash
# Installs the built tool into a scratch prefix and builds examples/firmware
# against it, as a firmware project would: find_package(ovpack), an ELF
# linked with the example's linker script, and ovpack_add_data_file() for a
# data file packed from the ELF file and one from the Intel HEX file that
# objcopy makes after the link. Each data file is checked with the installed
# tool's --verify --json and its image bytes against objcopy's (with 0xFF in
# the gaps, as flash is erased), along with the build's log line and the
# rules for what is made again. The example is built with Unix Makefiles,
# with Ninja, with Ninja Multi-Config (two configurations, each with its
# own data files) and as a cross build whose toolchain file re-roots the
# package search under a sysroot (with the host's gcc, so on every machine;
# with arm-none-eabi-gcc installed, for a Cortex-M0+ too).
# Usage: cmake_example_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
example=$source_dir/examples/firmware
sysroot_toolchain=$source_dir/tests/packaging/cmake_sysroot_toolchain.cmake
arm_toolchain=$example/arm-none-eabi.cmake

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ovpack-example-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
ovpack=$scratch/prefix/bin/ovpack
mkdir -p "$scratch/sysroot/usr/include" "$scratch/sysroot/usr/lib"

# json FILE EXPRESSION: the value of a python expression over the JSON report
# of `ovpack --verify --json FILE` (named r).
json() {
  "$ovpack" --verify --json "$1" | python3 -c "import json, sys; r = json.load(sys.stdin); print($2)"
}

# stamps FILE...: what changes when a file is written again.
stamps() {
  stat -c '%i %.9Y' "$@"
}

# configure NAME SOURCE [CMAKE ARGUMENTS...]: configures SOURCE into
# $scratch/NAME against the installed package, without a warning from it.
configure() {
  local name=$1 source=$2
  shift 2
  local log=$scratch/$name.configure.log
  "$cmake" -S "$source" -B "$scratch/$name" -DCMAKE_PREFIX_PATH="$scratch/prefix" "$@" >"$log" 2>&1 ||
    { cat "$log"; fail "$name: does not configure"; }
  if grep -q "ovpack_add_data_file" "$log"; then
    cat "$log"
    fail "$name: ovpack_add_data_file warns"
  fi
}

# build NAME [BUILD ARGUMENTS...]: builds $scratch/NAME, logging to $scratch/NAME.log.
build() {
  local name=$1
  shift
  "$cmake" --build "$scratch/$name" "$@" >"$scratch/$name.log" 2>&1 ||
    { cat "$scratch/$name.log"; fail "$name: does not build"; }
}

# check_logged NAME LINE...: the last build of NAME logged each LINE, and no
# generator expression.
check_logged() {
  local name=$1 line
  shift
  for line in "$@"; do
    grep -qxF "$line" "$scratch/$name.log" || { cat "$scratch/$name.log"; fail "$name: the build did not log '$line'"; }
  done
  if grep -qF '$<' "$scratch/$name.log"; then
    cat "$scratch/$name.log"
    fail "$name: the build logged a generator expression"
  fi
}

# check_data LABEL DATA ELF OBJCOPY TARGET_NAME: DATA holds the program of
# ELF as objcopy extracts it, with the example's settings.
check_data() {
  local label=$1 data=$2 elf=$3 objcopy=$4 target_name=$5
  [ -f "$data" ] || fail "$label: no data file $data"
  "$objcopy" -O binary --gap-fill 0xff "$elf" "$scratch/image.bin"
  cmp -s <(tail -c +85 "$data") "$scratch/image.bin" || fail "$label: the image in $data is not objcopy's"
  [ "$(json "$data" "r['ok'], r['target_name'], r['tvsrc_select'], r['buzzer_select'], r['verify_select'], hex(r['program_address']), r['program_size']")" = \
    "True $target_name 2 1 1 0x8000 $(stat -c %s "$scratch/image.bin")" ] ||
    fail "$label: $data fields: $(json "$data" r)"
}

# check_data_files LABEL DIR OBJCOPY TARGET_NAME: both of the example's data
# files in DIR, from the ELF file and from the Intel HEX file, hold the
# program of DIR/firmware.elf.
check_data_files() {
  local label=$1 dir=$2 objcopy=$3 target_name=$4 file
  for file in line3.ovp line3-hex.ovp; do
    check_data "$label" "$dir/$file" "$dir/firmware.elf" "$objcopy" "$target_name"
  done
}

# change_program SOURCE: edits the example's program in SOURCE.
change_program() {
  sed -i 's/firmware example 1.0/firmware example 1.1/' "$1/firmware.c"
}

# check_build NAME OBJCOPY [CMAKE ARGUMENTS...]: the example from clean with
# a single-configuration generator, and what is made again.
check_build() {
  local name=$1 objcopy=$2
  shift 2
  local source=$scratch/$name-source tree=$scratch/$name
  # A copy of the example, so that its sources can be edited.
  cp -r "$example" "$source"
  configure "$name" "$source" "$@"
  build "$name"
  # The packing ran through the installed tool, not some other ovpack.
  grep -qsF "$ovpack" "$tree/CMakeFiles/firmware_data.dir/build.make" "$tree/build.ninja" ||
    fail "$name: the data file was not made by the installed tool"
  check_logged "$name" "Packing firmware.elf into line3.ovp" "Packing firmware.hex into line3-hex.ovp"
  check_data_files "$name" "$tree" "$objcopy" 58213

  # Nothing changed: nothing is packed again. An option file or the program
  # changed: both data files are made again.
  local before
  before=$(stamps "$tree/line3.ovp" "$tree/line3-hex.ovp")
  build "$name"
  [ "$(stamps "$tree/line3.ovp" "$tree/line3-hex.ovp")" = "$before" ] || fail "$name: a second build packed again"
  sleep 1
  sed -i 's/^-t58213$/-t58214/' "$source/line3.txt"
  build "$name"
  check_data_files "$name, option file edited" "$tree" "$objcopy" 58214
  cp "$tree/line3.ovp" "$scratch/old.ovp"
  change_program "$source"
  build "$name"
  check_data_files "$name, program changed" "$tree" "$objcopy" 58214
  ! cmp -s "$tree/line3.ovp" "$scratch/old.ovp" || fail "$name: the changed program is the old one"
  echo "cmake example, $name: ok"
}

# check_multi_config: the example with Ninja Multi-Config, each configuration
# with its own data files, which building another one leaves alone.
check_multi_config() {
  local name=multi-config
  local source=$scratch/$name-source tree=$scratch/$name config
  cp -r "$example" "$source"
  configure "$name" "$source" -G "Ninja Multi-Config" -DCMAKE_CONFIGURATION_TYPES="Debug;Release"
  for config in Debug Release; do
    build "$name" --config "$config"
    check_logged "$name" "Packing firmware.elf into $config/line3.ovp" "Packing firmware.hex into $config/line3-hex.ovp"
    check_data_files "$name $config" "$tree/$config" objcopy 58213
  done
  [ ! -e "$tree/line3.ovp" ] || fail "$name: a data file outside the configurations' directories"

  local release
  release=$(stamps "$tree/Release/line3.ovp" "$tree/Release/line3-hex.ovp")
  change_program "$source"
  build "$name" --config Debug
  check_data_files "$name Debug, program changed" "$tree/Debug" objcopy 58213
  [ "$(stamps "$tree/Release/line3.ovp" "$tree/Release/line3-hex.ovp")" = "$release" ] ||
    fail "$name: building Debug wrote Release's data files"
  check_data_files "$name Release, not built again" "$tree/Release" objcopy 58213
  ! cmp -s "$tree/Debug/line3.ovp" "$tree/Release/line3.ovp" || fail "$name: Debug's changed program is Release's"
  echo "cmake example, $name: ok"
}

# check_depends: a project that packs the example's Intel HEX file from the
# directory above, called before the firmware target is defined. The
# Makefile generator then knows no rule for the file: only DEPENDS builds
# it first, and only that target is asked for, from clean.
check_depends() {
  local name=depends
  local source=$scratch/$name-source tree=$scratch/$name
  mkdir "$source"
  cp -r "$example" "$source/firmware"
  cat >"$source/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.20)
project(depends_check C)
find_package(ovpack 1.01 REQUIRED)
ovpack_add_data_file(top_data
  IMAGE ${CMAKE_CURRENT_BINARY_DIR}/firmware/firmware.hex
  OUTPUT line3-top.ovp
  OPTION_FILES firmware/line3.txt
  OPTIONS -v1 --strict
  DEPENDS firmware)
add_subdirectory(firmware)
END
  configure "$name" "$source" -G "Unix Makefiles"
  build "$name" --target top_data
  check_data "$name" "$tree/line3-top.ovp" "$tree/firmware/firmware.elf" objcopy 58213
  cp "$tree/line3-top.ovp" "$scratch/old.ovp"
  change_program "$source/firmware"
  build "$name" --target top_data
  check_data "$name, program changed" "$tree/line3-top.ovp" "$tree/firmware/firmware.elf" objcopy 58213
  ! cmp -s "$tree/line3-top.ovp" "$scratch/old.ovp" || fail "$name: the changed program was not packed again"
  echo "cmake example, $name: ok"
}

# A project that only finds the package and, given DATA_OUTPUT, adds a data file.
mkdir -p "$scratch/consumer"
cat >"$scratch/consumer/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.20)
project(consumer NONE)
find_package(ovpack ${WANTED} REQUIRED ${FIND_OPTIONS})
if(DEFINED DATA_OUTPUT)
  ovpack_add_data_file(consumer_data IMAGE image.bin OUTPUT ${DATA_OUTPUT})
endif()
END

# consumer NAME [CMAKE ARGUMENTS...]: configures the consumer project into
# $scratch/NAME, logging to $scratch/NAME.log; fails as cmake does.
consumer() {
  local name=$1
  shift
  "$cmake" -S "$scratch/consumer" -B "$scratch/$name" -DCMAKE_PREFIX_PATH="$scratch/prefix" "$@" >"$scratch/$name.log" 2>&1
}

# check_cross_find NAME [CMAKE ARGUMENTS...]: under a cross build's toolchain
# file a plain find_package(ovpack) does not find the host's package, and
# the call with NO_CMAKE_FIND_ROOT_PATH that the example makes does.
check_cross_find() {
  local name=$1
  shift
  if consumer "$name-plain" -DWANTED=1.01 "$@"; then
    fail "$name: a plain find_package(ovpack) found the host's package"
  fi
  grep -qF 'provided by "ovpack"' "$scratch/$name-plain.log" ||
    { cat "$scratch/$name-plain.log"; fail "$name: the plain find_package failed for another reason"; }
  consumer "$name-host" -DWANTED=1.01 -DFIND_OPTIONS=NO_CMAKE_FIND_ROOT_PATH "$@" ||
    { cat "$scratch/$name-host.log"; fail "$name: find_package(ovpack NO_CMAKE_FIND_ROOT_PATH) failed"; }
  echo "cmake example, $name: plain find_package fails, NO_CMAKE_FIND_ROOT_PATH finds ovpack"
}

check_build host objcopy
check_build ninja objcopy -G Ninja
check_multi_config
check_depends
check_cross_find sysroot-find -DCMAKE_TOOLCHAIN_FILE="$sysroot_toolchain" -DOVPACK_TEST_SYSROOT="$scratch/sysroot"
check_build sysroot objcopy -DCMAKE_TOOLCHAIN_FILE="$sysroot_toolchain" -DOVPACK_TEST_SYSROOT="$scratch/sysroot"
if command -v arm-none-eabi-gcc >/dev/null; then
  check_cross_find cortex-m0plus-find -DCMAKE_TOOLCHAIN_FILE="$arm_toolchain"
  check_build cortex-m0plus arm-none-eabi-objcopy -DCMAKE_TOOLCHAIN_FILE="$arm_toolchain"
fi

# A multi-configuration build whose OUTPUT has no $<CONFIG> is warned about,
# naming the target and what to write.
consumer multi-config-warning -G "Ninja Multi-Config" -DWANTED=1.01 -DDATA_OUTPUT=line3.ovp ||
  { cat "$scratch/multi-config-warning.log"; fail "the multi-configuration consumer does not configure"; }
for text in "CMake Warning" "ovpack_add_data_file(consumer_data)" '$<CONFIG>/line3.ovp'; do
  grep -qF "$text" "$scratch/multi-config-warning.log" ||
    { cat "$scratch/multi-config-warning.log"; fail "no warning with '$text' for an OUTPUT without \$<CONFIG>"; }
done

# The version file: 1.01 and 1.0 are found, 2 is not.
consumer version-1.0 -DWANTED=1.0 || fail "find_package(ovpack 1.0) failed"
if consumer version-2 -DWANTED=2; then
  fail "find_package(ovpack 2) found version 1.01"
fi
echo "cmake example: ok"
