#!/usr/bin/env bash
# Measures the Win32 window thread's longest stall in each of the native
# windows' tests (each in a process of its own, as CTest runs them), on a
# private Xvfb display, as the tests run (no window manager) or with
# "desktop" in a wine desktop window, as the screenshots are drawn. Prints
# one line per window of a test: its longest stall and when it ended.
# Nothing is asserted: the figures depend on the machine's load.
# Usage: scripts/windows-gui-stalls.sh [desktop] [GTEST_FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
desktop=()
if [ "${1:-}" = desktop ]; then
  desktop=(explorer /desktop=burnbox,1280x960)
  shift
fi
filter=${1:-*}

[ -f build-windows/build.ninja ] || scripts/windows-build.sh
cmake --build build-windows --target test_gui_win32 >/dev/null
export WINEPREFIX="$root/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export BURNBOX_TIME_SCALE=${BURNBOX_TIME_SCALE:-0.01}
report=$(mktemp)
trap 'rm -f "$report"' EXIT
export BURNBOX_WINDOW_STALLS="Z:${report//\//\\}"
tests=$(scripts/windows-run.sh build-windows/bin/test_gui_win32.exe --gtest_list_tests --gtest_filter="$filter" |
  awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}')
for test in $tests; do
  wine "${desktop[@]}" build-windows/bin/test_gui_win32.exe --gtest_filter="$test" >/dev/null 2>&1 ||
    echo "windows-gui-stalls: $test failed" >&2
done
cat "$report"
