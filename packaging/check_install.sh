#!/bin/sh
# Installs the build into a scratch prefix and checks that the program and
# its manual page (compressed) land where the system looks for them.
# Usage: check_install.sh CMAKE BUILD_DIR CONFIG SCRATCH_PREFIX MANUAL_SOURCE
set -eu
cmake=$1 build=$2 config=$3 prefix=$4 manual=$5
rm -rf "$prefix"
"$cmake" --install "$build" --config "$config" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/telvorin"
gzip -dc "$prefix/share/man/man1/telvorin.1.gz" | cmp "$manual" -
rm -rf "$prefix"
