#!/usr/bin/env bash
# Runs a Windows executable that shows windows (the Win32 front end's tests)
# under wine in a fresh session of the windows' own prefix on a private Xvfb
# display (scripts/windows-gui-session.sh says why), and ends with its exit
# status. Listing the tests needs no desktop: it runs in the build's prefix.
# Usage: scripts/windows-gui-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ " $* " == *" --gtest_list_tests "* ]]; then
  exec "$root/scripts/windows-run.sh" "$@"
fi
# shellcheck source=scripts/windows-gui-session.sh
source "$root/scripts/windows-gui-session.sh"
gui_session_start
status=0
"$root/scripts/windows-run.sh" "$@" 8>&- || status=$?
exit "$status"
