#!/usr/bin/env bash
# The Windows device backend against cameras served from Linux: a bench made
# by the Linux burnbox-sim, its cameras registered under wine by
# scripts/windows-run.sh BENCH --, the backend's remote tests (a camera
# plugged and unplugged during the run) and the transfer benchmark's figure.
set -euo pipefail
cd "$(dirname "$0")/.."
sim=build/bin/burnbox-sim
bench=$(mktemp -d)
trap 'rm -rf "$bench"' EXIT
"$sim" new "$bench" >/dev/null
"$sim" plug "$bench" --port 1 --family k >/dev/null
"$sim" plug "$bench" --port 2 --family m --transport tunnel >/dev/null
"$sim" plug "$bench" --port 3 --family j --xu alternate --block 4096 >/dev/null

export WINEPREFIX="${WINEPREFIX:-$PWD/build-windows/wine}"
BURNBOX_TEST_BENCH=$(winepath -w "$bench") BURNBOX_TIME_SCALE=0.01 \
  scripts/windows-run.sh "$bench" -- build-windows/bin/test_device_windows.exe --gtest_filter='RemoteBench*'
BURNBOX_TIME_SCALE=0 scripts/windows-run.sh "$bench" -- build-windows/bin/burnbox-filter-bench.exe 500
