#!/usr/bin/env bash
# Builds the programs as a packager does, in Release (-O3), with one compiler,
# warnings as errors, without the tests: build-release-gcc/ or
# build-release-clang/. Usage: scripts/release-build.sh gcc|clang
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  gcc) compiler=g++ ;;
  clang) compiler=clang++ ;;
  *) echo "usage: $0 gcc|clang" >&2; exit 2 ;;
esac
dir="build-release-$1"

scripts/deps.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release \
  -DBURNBOX_TESTS=OFF -DBURNBOX_WERROR=ON >/dev/null
cmake --build "$dir"
echo "$dir"
