#!/usr/bin/env bash
# Runs the Windows build's tests under wine: the engine's test executables
# through CTest, then burnbox.exe end to end on a bench made by the Linux
# burnbox-sim (--list, --inspect, an unattended -s burn, --history, --json),
# its exit codes read through burnbox-exit-code.exe (wine hands a Linux caller
# only their low byte). One wine session, in the build's own prefix, serves
# the whole run. Usage: scripts/windows-test.sh [CTEST-ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

[ -x build-windows/bin/burnbox.exe ] || scripts/windows-build.sh
[ -x build/bin/burnbox-sim ] || scripts/build.sh >/dev/null

export WINEPREFIX="$root/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The session is started with its streams on /dev/null: a wineserver that
# holds CTest's output pipe open keeps CTest waiting for it.
# (It ends with 2 when a session of this prefix runs already, which serves.)
wineserver -p </dev/null >/dev/null 2>&1 || true
wine wineboot </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT

# The end-to-end checks run whatever the unit tests gave.
status=0
ctest --test-dir build-windows -j"${BURNBOX_TEST_JOBS:-6}" --output-on-failure "$@" || status=1
scripts/windows-e2e.sh || status=1
scripts/windows-device-e2e.sh || status=1
# The native windows run in a session of their own on a display of their own.
scripts/windows-gui-e2e.sh || status=1
scripts/windows-gui-device-e2e.sh || status=1
exit "$status"
