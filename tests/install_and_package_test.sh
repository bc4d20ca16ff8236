#!/usr/bin/env bash
# Installs the built tool into a scratch prefix, then builds the Debian
# package, unpacks it into a scratch root and runs the packaged binary.
# Usage: install_and_package_test.sh CMAKE CPACK BUILD_DIR
set -euo pipefail
cmake=$1
cpack=$2
build=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ovpack-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/ovpack" ] || fail "bin/ovpack is not installed"
[ -f "$scratch/prefix/share/man/man1/ovpack.1" ] || fail "share/man/man1/ovpack.1 is not installed"
[ "$("$scratch/prefix/bin/ovpack" --version | head -n 1)" = "ovpack version 1.01" ] ||
  fail "the installed binary reports another version"

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >/dev/null
debs=("$scratch"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=${debs[0]}
[ "$(basename "$deb")" = "ovpack_1.01_$(dpkg --print-architecture).deb" ] || fail "package file name $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = ovpack ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.01 ] || fail "Version: $(field Version)"
[[ "$(field Description)" == "data file packer for the Orvane device programmer"* ]] ||
  fail "Description: $(field Description)"
# dpkg-shlibdeps found the C and C++ runtime the binary links.
[[ "$(field Depends)" == *libc6* ]] || fail "Depends: $(field Depends)"

dpkg-deb -x "$deb" "$scratch/root"
[ -f "$scratch/root/usr/share/man/man1/ovpack.1" ] || fail "the package holds no manual page"
[ "$("$scratch/root/usr/bin/ovpack" --version | head -n 1)" = "ovpack version 1.01" ] ||
  fail "the packaged binary reports another version"
grep -q '^\.TH OVPACK 1 .* "ovpack 1\.01"' "$scratch/root/usr/share/man/man1/ovpack.1" ||
  fail "the packaged manual page carries another version"
echo "install and package: ok"
