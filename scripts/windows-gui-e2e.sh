#!/usr/bin/env bash
# End-to-end checks of burnbox.exe's native single-camera window under wine
# on a private Xvfb display, driven from another process as a line's program
# drives it (build-windows/bin/burnbox-window-driver.exe): the window opens on
# the bench's camera with its image, answers WM_APP + 2 and + 3, burns it to
# "Success" on a click, shows "Fail" for a burn whose transfers fail, and ends
# when closed. It runs in a wine session of the windows' own prefix on a
# private display (scripts/windows-gui-session.sh). Needs build-windows/ and
# build/ (burnbox-sim, which makes the bench). Usage: scripts/windows-gui-e2e.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
exe="$root/build-windows/bin"
sim="$root/build/bin/burnbox-sim"
# shellcheck source=scripts/windows-gui-session.sh
source scripts/windows-gui-session.sh
gui_session_start
export BURNBOX_TIME_SCALE=0.01

work=$(mktemp -d -t burnbox-windows-gui-e2e.XXXXXX)
window_pid=""
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
  rm -rf "$work"
  gui_session_end
}
trap cleanup EXIT
station="$work/station"
bench="$work/bench"
mkdir -p "$station"
data/demo/make-sample-image.sh "$station/SF.bin" 1B40 C123 0102 "Burnbox Test" "Test Camera" SN0042
printf '[SETTING]\r\nBIN=SF.bin\r\n' >"$station/setting.ini"
"$sim" new "$bench" >/dev/null
"$sim" plug "$bench" --port 1 --family k --flash-type 137 >/dev/null
# shellcheck source=scripts/windows-gui-checks.sh
source scripts/windows-gui-checks.sh
drive() { wine "$exe/burnbox-window-driver.exe" --window "USB Burnbox Tool" "$@" 8>&-; }

wine "$exe/burnbox-exit-code.exe" "$exe/burnbox.exe" --home "$(windows_path "$station")" \
  --bench "$(windows_path "$bench")" </dev/null >"$work/window.txt" 2>&1 8>&- &
window_pid=$!

# 1003 Download, 1005 camera list, 1006 status panel, 1015/1107/1108 the
# image's bcdDevice, product and vendor ids.
check "the window lists the camera and loads its image" drive --rows 1005 1 --text 1108 1B40 --text 1107 C123 --text 1015 0102
check "WM_APP + 2 answers the camera matched" drive --ask 0x8002 1
check "WM_APP + 3 answers the image is loaded" drive --ask 0x8003 1
check "a click on Download burns the camera to Success" drive --click 1003 --text 1006 Success
"$sim" show "$bench" >"$work/show.txt"
check "the camera has the image's strings" grep -qF '"Burnbox Test" "Test Camera" "SN0042"' "$work/show.txt"
# Once the burned camera is back and selected (its own ids shown, the
# button enabled again), its download's transfers fail from the 150th on:
# the camera stays on the bus and its Fail stays shown (a camera that leaves
# the bus clears the panel as it goes).
check "the burned camera is selected again" drive --text 1106 1B40 --enabled 1003
"$sim" fault "$bench" --port 1 --fail-transfer 150 --count 100000 >/dev/null
check "a burn whose transfers fail shows Fail" drive --click 1003 --text 1006 Fail
# The fault goes before the window closes: the window ends once what runs
# beside it (reading a camera whose every transfer fails) has ended.
"$sim" fault "$bench" --port 1 --clear >/dev/null
check "closing the window ends burnbox.exe" drive --close
ended() {
  for _ in $(seq 600); do
    kill -0 "$window_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
check "burnbox.exe ends within a minute of its close" ended
wait "$window_pid" 2>/dev/null || true
window_pid=""
# The window's code after the failed burn: 1, the download failed.
check "burnbox.exe ends with the failed burn's exit code" grep -qx 'exit code 1' <(tr -d '\r' <"$work/window.txt")

echo "windows-gui-e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
