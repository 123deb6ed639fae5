#!/usr/bin/env bash
# Runs a Windows test executable for CTest (and the build's listing of its
# tests) through scripts/windows-run.sh. Under load a wine program now and
# then never starts (its connection to the wine server is reset) and ends
# with no output at all, where a test executable always prints its first
# line before anything else: such a run, and only such a run, is started
# once more, saying so. Usage: scripts/windows-test-run.sh PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
run="$(dirname "$0")/windows-run.sh"
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$run" "$@" | tee "$output"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
  echo "windows-test-run.sh: wine started nothing (exit $status); starting it once more" >&2
  "$run" "$@"
  status=$?
fi
exit "$status"
