#!/bin/sh
# Makes the Debian package of the build, unpacks it into a scratch root and
# runs the program from there; the manual page must be in it too.
# Usage: check_package.sh BUILD_DIR SCRATCH VERSION_LINE MANUAL_SOURCE
set -eu
build=$1 scratch=$2 version=$3 manual=$4
rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
set -- "$scratch"/out/*.deb
test $# -eq 1 && test -f "$1"
dpkg-deb -x "$1" "$scratch/root"
test "$("$scratch/root/usr/bin/telvorin" --version)" = "$version"
cmp "$manual" "$scratch/root/usr/share/man/man1/telvorin.1"
rm -rf "$scratch"
