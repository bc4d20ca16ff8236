#!/usr/bin/env bash
# Installs the built tool into a scratch prefix, then builds the Debian
# package, has lintian check it, unpacks it into a scratch root and runs the
# packaged binary.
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
for file in share/man/man1/ovpack.1.gz share/doc/ovpack/copyright share/doc/ovpack/changelog.gz \
  share/bash-completion/completions/ovpack lib/cmake/ovpack/ovpackConfig.cmake \
  lib/cmake/ovpack/ovpackConfigVersion.cmake lib/cmake/ovpack/ovpackFunctions.cmake; do
  [ -f "$scratch/prefix/$file" ] || fail "$file is not installed"
done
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
  <(sed -n '/^Copyright/,$p' "$(dirname "$0")/../../LICENSE") >/dev/null || fail "the copyright file's licence text differs from LICENSE"
[ "$(zcat "$doc/changelog.gz" | head -n 1)" = "ovpack (1.01) unstable; urgency=medium" ] ||
  fail "the changelog does not begin with version 1.01"
[ "$("$scratch/root/usr/bin/ovpack" --version | head -n 1)" = "ovpack version 1.01" ] ||
  fail "the packaged binary reports another version"
zcat "$scratch/root/usr/share/man/man1/ovpack.1.gz" | grep -q '^\.TH OVPACK 1 .* "ovpack 1\.01"' ||
  fail "the packaged manual page carries another version"
echo "install and package: ok"
