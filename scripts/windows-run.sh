#!/usr/bin/env bash
# Runs a Windows executable of the Windows build under wine, in the build's
# own wine prefix (never the user's ~/.wine), without wine's own messages.
# The build uses it to list the tests, CTest to run them. Carriage returns
# are taken out of the standard output, so that Linux tools read its lines.
# Usage: scripts/windows-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
build=$(cd "$(dirname "$0")/.." && pwd)/build-windows
export WINEPREFIX="${WINEPREFIX:-$build/wine}" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
set -o pipefail
wine "$@" | sed -u 's/\r$//'
