#!/usr/bin/env bash
# Runs a Windows executable of the Windows build under wine, in the build's
# own wine prefix (never the user's ~/.wine), without wine's own messages.
# The build uses it to list the tests, CTest to run them. Carriage returns
# are taken out of the standard output, so that Linux tools read its lines.
# Usage: scripts/windows-run.sh PROGRAM.exe [ARGUMENTS...]
#
# With a bench: scripts/windows-run.sh BENCH -- [PROGRAM.exe] [ARGUMENTS...]
# runs PROGRAM (default build-windows/bin/burnbox.exe) with the bench's
# cameras registered as the system's own: burnbox-sim ks-serve (of the Linux
# build, or BURNBOX_SIM) answers their emulated filters on 127.0.0.1, and
# burnbox-emulated-bench.exe registers them for the run, follows plugs,
# unplugs and restarts meanwhile, and unregisters them after. Ends with
# PROGRAM's exit status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-windows
export WINEPREFIX="${WINEPREFIX:-$build/wine}" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
set -o pipefail
# shellcheck source=scripts/wine-prefix.sh
source "$root/scripts/wine-prefix.sh"
wine_prefix_ready

if [ $# -lt 2 ] || [ "$2" != "--" ] || [ ! -d "$1" ]; then
  wine "$@" | sed -u 's/\r$//'
  exit
fi

bench=$1
shift 2
program=$build/bin/burnbox.exe
if [ $# -gt 0 ] && [[ "$1" == *.exe ]]; then
  program=$1
  shift
fi
sim=${BURNBOX_SIM:-$root/build/bin/burnbox-sim}
helper=$build/bin/burnbox-emulated-bench.exe
work=$(mktemp -d)
BURNBOX_KS_TOKEN=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export BURNBOX_KS_TOKEN

server=""
watcher=""
finish() {
  [ -n "$watcher" ] && { : >"$work/stop"; wait "$watcher" 2>/dev/null || true; }
  wine "$helper" unregister </dev/null >/dev/null 2>&1 || true
  [ -n "$server" ] && { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  rm -rf "$work"
}
trap finish EXIT

"$sim" ks-serve "$bench" --port-file "$work/port" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 1 200); do
  [ -s "$work/port" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$work/port" ] || { echo "windows-run.sh: burnbox-sim ks-serve did not start" >&2; exit 1; }
address=127.0.0.1:$(cat "$work/port")
# burnbox.exe asks the bench where its emulated cameras sit in the USB tree.
export BURNBOX_KS_ADDRESS=$address

wine "$helper" register "$address" </dev/null | sed -u 's/\r$//'
# The watcher runs until the stop file exists. PROGRAM starts once it
# follows the bench (the ready file), as a system follows its buses before
# any program runs: a camera plugged earlier would come into its first
# registration unannounced. Its start is wine's, slow in a fresh session on
# a loaded machine, hence the generous bound.
wine "$helper" watch "$address" "$(winepath -w "$work/stop")" "$(winepath -w "$work/ready")" </dev/null >/dev/null &
watcher=$!
for _ in $(seq 1 1200); do
  [ -e "$work/ready" ] && break
  kill -0 "$watcher" 2>/dev/null || break
  sleep 0.1
done
[ -e "$work/ready" ] || { echo "windows-run.sh: burnbox-emulated-bench did not begin to follow the bench" >&2; exit 1; }

status=0
wine "$program" "$@" | sed -u 's/\r$//' || status=$?
exit "$status"
