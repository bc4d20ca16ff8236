#!/usr/bin/env bash
# Installs the built tool into a scratch prefix and checks what went where.
# Then, in a copy of the source tree, builds the two Linux packages exactly
# as the README says: the Debian package, which lintian checks and which is
# unpacked into a scratch root, and the portable archive, which `file` must
# call statically linked and which carries the LGPL's text and a notice of
# the libraries linked in; both packaged binaries are run.
# Usage: install_and_package_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1
build=$2
source_dir=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ovpack-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

version_of() { "$1" --version | head -n 1; }

"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/ovpack" ] || fail "bin/ovpack is not installed"
for file in share/man/man1/ovpack.1.gz share/doc/ovpack/copyright share/doc/ovpack/changelog.gz \
  share/bash-completion/completions/ovpack lib/cmake/ovpack/ovpackConfig.cmake \
  lib/cmake/ovpack/ovpackConfigVersion.cmake lib/cmake/ovpack/ovpackFunctions.cmake; do
  [ -f "$scratch/prefix/$file" ] || fail "$file is not installed"
done
[ "$(version_of "$scratch/prefix/bin/ovpack")" = "ovpack version 1.01" ] ||
  fail "the installed binary reports another version"

# The README's own commands, run in a copy of the tree (without its build
# directories), so that nothing built by hand is packed by mistake.
readme=$source_dir/README.md
for command in "scripts/build deb && sudo apt-get install ./build/release/ovpack_1.01_*.deb" "scripts/build portable"; do
  grep -qF "    $command" "$readme" || fail "the README no longer gives the command: $command"
done
mkdir "$scratch/source"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$scratch/source" -xf -
(cd "$scratch/source" && scripts/build deb && scripts/build portable) >"$scratch/log" 2>&1 ||
  { cat "$scratch/log"; fail "scripts/build deb or scripts/build portable failed"; }

# The example of the README's first lines, packed by a packaged binary.
pack_example() {
  (cd "$scratch" && rm -f ovpack.bin && "$1" "$source_dir/examples/app.bin" "-f$source_dir/examples/app.txt")
}

debs=("$scratch"/source/build/release/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "scripts/build deb made no single .deb"
fi
deb=${debs[0]}
[ "$(basename "$deb")" = "ovpack_1.01_$(dpkg --print-architecture).deb" ] || fail "package file name $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = ovpack ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.01 ] || fail "Version: $(field Version)"
[[ "$(field Description)" == "data file packer for the Orvane device programmer"* ]] ||
  fail "Description: $(field Description)"
# dpkg-shlibdeps found the C and C++ runtime the binary links.
[[ "$(field Depends)" == *libc6* && "$(field Depends)" == *libstdc++6* ]] || fail "Depends: $(field Depends)"
[[ "$(field Maintainer)" == *@*.* ]] || fail "Maintainer: $(field Maintainer)"

# Debian's own checker: no error and no warning (informational tags such as
# the hardening hints are shown but pass).
lintian_report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) ||
  fail "lintian reports errors or warnings: $lintian_report"
grep -v 'running with root privileges' <<<"$lintian_report" || true

dpkg-deb -x "$deb" "$scratch/root"
doc=$scratch/root/usr/share/doc/ovpack
[ -f "$scratch/root/usr/share/man/man1/ovpack.1.gz" ] || fail "the package holds no manual page"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "the copyright file is not in the machine-readable format"
grep -q '^License: Expat$' "$doc/copyright" || fail "the copyright file names no Expat (MIT) licence"
# The licence text is the LICENSE file's, line for line.
diff <(sed -n '/^ Copyright/,$p' "$doc/copyright" | sed 's/^ //; s/^\.$//') \
  <(sed -n '/^Copyright/,$p' "$source_dir/LICENSE") >/dev/null || fail "the copyright file's licence text differs from LICENSE"
[ "$(zcat "$doc/changelog.gz" | head -n 1)" = "ovpack (1.01) unstable; urgency=medium" ] ||
  fail "the changelog does not begin with version 1.01"
# Not through a pipe: grep -q leaves it at the first match, and zcat, still
# writing, would fail the pipeline with SIGPIPE.
zcat "$scratch/root/usr/share/man/man1/ovpack.1.gz" >"$scratch/ovpack.1"
grep -q '^\.TH OVPACK 1 .* "ovpack 1\.01"' "$scratch/ovpack.1" || fail "the packaged manual page carries another version"
packaged=$scratch/root/usr/bin/ovpack
file "$packaged" | grep -q 'dynamically linked' || fail "the packaged binary is not dynamically linked: $(file "$packaged")"
# Depends names the package of each shared library the binary names: the C
# and C++ runtime, and libgcrypt20 once the tool's code calls a digest
# (Debian's g++ links --as-needed). The loader finds the libraries in /lib,
# which dpkg may know as /usr/lib.
depends_on() {
  local entries entry
  IFS=, read -ra entries <<<"$(field Depends)"
  for entry in "${entries[@]}"; do
    entry=${entry# }
    [ "${entry%% *}" = "$1" ] && return 0
  done
  return 1
}
for soname in $(readelf -d "$packaged" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
  path=$(ldd "$packaged" | sed -n "s|^\t$soname => \(/[^ ]*\) .*|\1|p")
  package=$( (dpkg-query -S "$path" "/usr$path" 2>/dev/null || true) | sed -n '1s/[:,].*//p')
  [ -n "$package" ] || fail "no Debian package holds $soname, which the packaged binary loads"
  depends_on "$package" || fail "Depends does not name $package, which holds $soname: $(field Depends)"
done
# The package's tool links the libraries it shares with the system, so it
# carries no notice of libraries linked into it.
if [ -e "$doc/NOTICE" ] || [ -e "$doc/LGPL-2.1" ]; then
  fail "the package holds the static tool's LGPL notice"
fi
[ "$(version_of "$packaged")" = "ovpack version 1.01" ] || fail "the packaged binary reports another version"
[ "$(pack_example "$packaged")" = "program checksum 0x4f8e" ] || fail "the packaged binary packs the example otherwise"
cp "$scratch/ovpack.bin" "$scratch/deb.bin"

archive=$scratch/source/build/portable/ovpack-1.01-linux-$(uname -m).tar.gz
[ -f "$archive" ] || fail "scripts/build portable made no $(basename "$archive")"
mkdir "$scratch/portable"
tar -C "$scratch/portable" -xzf "$archive"
top=$scratch/portable/ovpack-1.01-linux-$(uname -m)
portable=$top/bin/ovpack
[ -x "$portable" ] || fail "the archive holds no ovpack-1.01-linux-$(uname -m)/bin/ovpack"
file "$portable" | grep -q 'statically linked' || fail "the archived binary is not statically linked: $(file "$portable")"
for file in share/man/man1/ovpack.1.gz share/doc/ovpack/copyright lib/cmake/ovpack/ovpackConfig.cmake; do
  [ -f "$top/$file" ] || fail "the archive holds no $file"
done
# The archive's tool holds libgcrypt, libgpg-error and the GNU C Library,
# which are under the LGPL 2.1: its text, and a notice naming each one's
# Debian source package and where the tool's own source is.
cmp "$top/share/doc/ovpack/LGPL-2.1" /usr/share/common-licenses/LGPL-2.1 ||
  fail "the archive's share/doc/ovpack/LGPL-2.1 is not the LGPL 2.1's text"
notice=$top/share/doc/ovpack/NOTICE
for dev in libgcrypt20-dev:libgcrypt libgpg-error-dev:libgpg-error libc6-dev:'the GNU C Library'; do
  source=$(dpkg-query -W -f='${source:Package} ${source:Version}' "${dev%%:*}")
  upstream=${source#* }
  grep -qxF "  ${dev#*:} ${upstream%-*}: Debian source package $source" "$notice" ||
    fail "the archive's NOTICE does not name ${dev#*:} from $source: $(cat "$notice")"
done
grep -q 'complete source of ovpack, under the MIT licence, is available' "$notice" ||
  fail "the archive's NOTICE does not say where the tool's source is"
[ "$(version_of "$portable")" = "ovpack version 1.01" ] || fail "the archived binary reports another version"
[ "$(pack_example "$portable")" = "program checksum 0x4f8e" ] || fail "the archived binary packs the example otherwise"
cmp "$scratch/ovpack.bin" "$scratch/deb.bin" || fail "the two packaged binaries write different data files"

# The archive unpacks anywhere: its CMake package names the binary beside it.
mkdir "$scratch/consumer"
cat >"$scratch/consumer/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.20)
project(consumer NONE)
find_package(ovpack 1.01 REQUIRED)
get_target_property(location ovpack::ovpack IMPORTED_LOCATION_RELEASE)
message(STATUS "ovpack is ${location}")
END
"$cmake" -S "$scratch/consumer" -B "$scratch/consumer/build" -DCMAKE_PREFIX_PATH="$top" >"$scratch/log" 2>&1 ||
  { cat "$scratch/log"; fail "find_package(ovpack) does not find the unpacked archive"; }
grep -qF -- "-- ovpack is $portable" "$scratch/log" || fail "the archive's CMake package names another binary: $(cat "$scratch/log")"
echo "install and package: ok"
