#!/usr/bin/env bash
# The Windows build: installs what it needs, prepares the libraries Debian
# does not ship for mingw, and cross-builds into build-windows/ the headless
# build-windows/bin/burnbox.exe (virtual bench only) and the engine's test
# executables. Warnings are errors, as in the Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/windows-deps.sh
scripts/windows-sources.sh build-windows/third_party
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
# The C sources (SQLite's amalgamation above all) go through ccache too.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DBURNBOX_WERROR=ON \
  -DBURNBOX_THIRD_PARTY="$PWD/build-windows/third_party" "${launcher[@]}" >/dev/null
# The build lists each test executable's tests under wine, several at once.
export WINEPREFIX="${WINEPREFIX:-$PWD/build-windows/wine}" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# shellcheck source=scripts/wine-prefix.sh
source scripts/wine-prefix.sh
wine_prefix_ready
cmake --build build-windows
echo build-windows
