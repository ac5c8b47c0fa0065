#!/bin/sh
# Makes the Debian package of the build, has lintian find no error or
# warning in it, unpacks it into a scratch root and runs the program from
# there; the manual page, compressed, and the copyright file, which gives
# the license as LICENSE does, must be in it too.
# Usage: check_package.sh BUILD_DIR SCRATCH VERSION_LINE MANUAL_SOURCE LICENSE
set -eu
build=$1 scratch=$2 version=$3 manual=$4 license=$5
if ! command -v lintian >/dev/null; then
  echo "lintian is missing: install it (make test installs it as root)" >&2
  exit 1
fi
rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
set -- "$scratch"/out/*.deb
test $# -eq 1 && test -f "$1"
lintian --fail-on error,warning "$1"
dpkg-deb -x "$1" "$scratch/root"
test "$("$scratch/root/usr/bin/telvorin" --version)" = "$version"
gzip -dc "$scratch/root/usr/share/man/man1/telvorin.1.gz" | cmp "$manual" -
copyright="$scratch/root/usr/share/doc/telvorin/copyright"
sed -n '/^Copyright/,$p' "$license" > "$scratch/license"
sed -n '/^Copyright/,$p' "$copyright" | cmp "$scratch/license" -
rm -rf "$scratch"
