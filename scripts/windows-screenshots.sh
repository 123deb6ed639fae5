#!/usr/bin/env bash
# Builds the Win32 front end's tests and writes a PNG of every native window
# and dialog in its main states into build-windows/screenshots/ (a camera
# selected with its image, mid-burn, success, failure, previewed, ...). The
# windows are drawn by wine in the windows' own session on a private Xvfb
# display (scripts/windows-gui-session.sh), in the wine desktop window that
# gives them their title bars; the tests write .bmp pictures, which are
# turned into PNG here. A failing test fails the script.
# Usage: scripts/windows-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/windows-deps.sh
[ -f build-windows/build.ninja ] || scripts/windows-build.sh
cmake --build build-windows --target test_gui_win32

out="$root/build-windows/screenshots"
rm -rf "$out"
mkdir -p "$out"
tests=$(scripts/windows-run.sh build-windows/bin/test_gui_win32.exe --gtest_list_tests |
  awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}')
# shellcheck source=scripts/windows-gui-session.sh
source scripts/windows-gui-session.sh
gui_session_start
# A slower clock than the tests' lets the pictures catch the burn midway.
export BURNBOX_TIME_SCALE=0.01 BURNBOX_SCREENSHOTS="Z:${out//\//\\}"
# Each test in a process of its own, as CTest runs them (the Windows test
# environment of one test is not undone for the next in the same process).
for test in $tests; do
  wine build-windows/bin/test_gui_win32.exe --gtest_filter="$test" >>"$out/tests.log" 2>&1 8>&- || {
    tail -n 30 "$out/tests.log" >&2
    echo "windows-screenshots: $test failed" >&2
    exit 1
  }
done
for picture in "$out"/*.bmp; do
  convert "$picture" "${picture%.bmp}.png"
  rm "$picture"
done
ls "$out"/*.png
