#!/usr/bin/env bash
# Builds the front end's tests and writes a PNG of every window and dialog in
# its main states into build/screenshots/ (drawn offscreen: no display needed).
# Usage: scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DBURNBOX_WERROR=ON >/dev/null
cmake --build build --target test_gui burnbox-sim

out="$PWD/build/screenshots"
rm -rf "$out"
mkdir -p "$out"
# A slower clock than the tests' lets the pictures catch the burn midway.
QT_QPA_PLATFORM=offscreen BURNBOX_TIME_SCALE=0.01 BURNBOX_SCREENSHOTS="$out" build/bin/test_gui >/dev/null
ls "$out"
