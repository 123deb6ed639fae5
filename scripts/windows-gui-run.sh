#!/usr/bin/env bash
# Runs a Windows executable that shows windows (the Win32 front end's tests)
# under wine as scripts/windows-run.sh does, on the display given, or on a
# private Xvfb desktop when there is none (wine makes no window without
# one). Listing the tests needs no desktop.
# Usage: scripts/windows-gui-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
run=$(dirname "$0")/windows-run.sh
if [ -n "${DISPLAY:-}" ] || [[ " $* " == *" --gtest_list_tests "* ]]; then
  exec "$run" "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$run" "$@"
