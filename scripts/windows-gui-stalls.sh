#!/usr/bin/env bash
# Measures the Win32 window thread's longest stall in each of the native
# windows' tests (each in a process of its own, as CTest runs them), in the
# windows' own wine session on a private Xvfb display, in its wine desktop
# window (scripts/windows-gui-session.sh). Prints one line per window of a
# test: its longest stall, when it ended, and every stall of a frame or
# longer. Nothing is asserted: the figures depend on the machine's load.
# Usage: scripts/windows-gui-stalls.sh [GTEST_FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
filter=${1:-*}

[ -f build-windows/build.ninja ] || scripts/windows-build.sh
cmake --build build-windows --target test_gui_win32 >/dev/null
tests=$(scripts/windows-run.sh build-windows/bin/test_gui_win32.exe --gtest_list_tests --gtest_filter="$filter" |
  awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}')
# shellcheck source=scripts/windows-gui-session.sh
source scripts/windows-gui-session.sh
gui_session_start
export BURNBOX_TIME_SCALE=${BURNBOX_TIME_SCALE:-0.01}
report="$gui_session_work/stalls.txt"
: >"$report"
export BURNBOX_WINDOW_STALLS="Z:${report//\//\\}"
for test in $tests; do
  wine build-windows/bin/test_gui_win32.exe --gtest_filter="$test" >/dev/null 2>&1 8>&- ||
    echo "windows-gui-stalls: $test failed" >&2
done
cat "$report"
