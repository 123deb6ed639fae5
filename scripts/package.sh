#!/usr/bin/env bash
# Builds the Debian package of burnbox from the build in build/ (the one the
# tests use, so that CI builds once) and prints the path of the .deb as its
# last line. The version is the project's, with the commit when built from a
# git checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$(scripts/build.sh | tail -n 1)
rm -rf "$dir/package"
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(find "$dir/package" -maxdepth 1 -name 'burnbox_*.deb' -print -quit)
if [ -z "$deb" ]; then
  echo "package: cpack wrote no .deb into $dir/package" >&2
  exit 1
fi
echo "$(pwd)/$deb"
