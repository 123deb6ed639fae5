#!/usr/bin/env bash
# End-to-end checks of burnbox.exe's native windows on the machine's cameras
# under wine: the cameras of a bench made by the Linux burnbox-sim, registered
# as video input devices by scripts/windows-run.sh BENCH -- in the windows'
# own prefix, and the window run without --bench (DirectShow, kernel
# streaming, SetupAPI, the hub drivers, WM_DEVICECHANGE), driven from another
# process with build-windows/bin/burnbox-window-driver.exe. Each camera is
# checked from the bench with the Linux burnbox-sim.
# - The single-camera window lists the camera with its ids, burns it to
#   "Success" on a click, selects it again with the ids it now reports,
#   lists a camera plugged in while it runs and drops one unplugged (the
#   selected one too, whose ids then leave the window), shows
#   "Fail" for a burn whose transfers fail, burns the camera again to
#   "Success", and ends when closed with the code of its last burn.
# - The multi-camera window (MultipleMode=1) binds cameras on learned ports,
#   one plugged in while it runs, burns them to PASS, each row with a serial
#   its camera holds, and fails the port whose transfers fail; the batch
#   taken out and the next one plugged in, it burns that one to PASS with
#   serials of its own.
# It runs in a wine session of the windows' own prefix on a private display
# (scripts/windows-gui-session.sh). Needs build-windows/ and build/
# (burnbox-sim). Usage: scripts/windows-gui-device-e2e.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
exe="$root/build-windows/bin"
sim="$root/build/bin/burnbox-sim"
# shellcheck source=scripts/windows-gui-session.sh
source scripts/windows-gui-session.sh
gui_session_start
export BURNBOX_TIME_SCALE=0.01
# The multi-camera window's learned ports, in a key of this run's own.
memory_key='Software\BurnboxGuiDeviceE2E'
export BURNBOX_PORT_MEMORY_KEY=$memory_key

work=$(mktemp -d -t burnbox-windows-gui-device-e2e.XXXXXX)
window_pid=""
stop_window() {
  [ -n "$window_pid" ] || return 0
  kill "$window_pid" 2>/dev/null || true
  wait "$window_pid" 2>/dev/null || true
  window_pid=""
}
cleanup() {
  stop_window
  wine reg delete "HKCU\\$memory_key" /f /reg:64 </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
  gui_session_end
}
trap cleanup EXIT
# shellcheck source=scripts/windows-gui-checks.sh
source scripts/windows-gui-checks.sh
# After a failed check, the end of the window's output (its log, burnbox.exe
# and the emulated bench's messages).
failed_before=0
show_window_output_after_failures() {
  [ "$failed" -gt "$failed_before" ] || return 0
  echo "     the window's output ended:"
  tail -n 30 "$work/window.txt" | tr -d '\r' | sed 's/^/     | /'
  failed_before=$failed
}

# Starts burnbox.exe's window on STATION's settings, the cameras of BENCH
# registered as the machine's own; its output (the exit code last) goes to
# $work/window.txt.
start_window() {
  local bench=$1 station=$2
  scripts/windows-run.sh "$bench" -- "$exe/burnbox-exit-code.exe" "$exe/burnbox.exe" \
    --home "$(windows_path "$station")" </dev/null >"$work/window.txt" 2>&1 8>&- &
  window_pid=$!
}
ended() {
  for _ in $(seq 600); do
    kill -0 "$window_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
# Waits for the window's end (the registrations undone with it).
window_ends() {
  ended || return 1
  wait "$window_pid" 2>/dev/null || true
  window_pid=""
}
# Drives the window of the caption in $caption.
drive() { wine "$exe/burnbox-window-driver.exe" --window "$caption" "$@" 8>&-; }
exit_code_is() { grep -qx "exit code $1" <(tr -d '\r' <"$work/window.txt"); }

# The single-camera window.
single_window() {
  local station=$work/single bench=$work/single-bench caption="USB Burnbox Tool"
  mkdir -p "$station"
  data/demo/make-sample-image.sh "$station/SF.bin" 1B40 C123 0102 "Burnbox Test" "Test Camera" SN0042 >/dev/null
  printf '[SETTING]\r\nBIN=SF.bin\r\n' >"$station/setting.ini"
  "$sim" new "$bench" >/dev/null
  "$sim" plug "$bench" --port 1 --family k --flash-type 137 >/dev/null
  start_window "$bench" "$station"

  # 1005 camera list, 1006 status panel, 1003 Download; 1106/1105/1014 the
  # camera's vendor and product ids and bcdDevice, 1108/1107/1015 the
  # image's.
  check "the window lists the machine's camera with its ids" \
    drive --rows 1005 1 --text 1106 1B3F --text 1105 0B10 --text 1014 0100
  check "the window loads the image" drive --text 1108 1B40 --text 1107 C123 --text 1015 0102
  check "WM_APP + 2 answers the camera matched" drive --ask 0x8002 1
  check "a click on Download burns the camera to Success" drive --click 1003 --text 1006 Success
  "$sim" show "$bench" >"$work/show.txt"
  check "the camera holds the image's ids and strings" \
    grep -qF 'hub1 1 1b40:c123 bcdDevice 0102 "Burnbox Test" "Test Camera" "SN0042"' "$work/show.txt"
  check "the burned camera is selected again with the ids it now reports" \
    drive --rows 1005 1 --text 1106 1B40 --text 1105 C123 --text 1014 0102 --enabled 1003

  # The backend's device-change messages reach the window.
  "$sim" plug "$bench" --port 2 --family k --flash-type 137 >/dev/null
  check "a camera plugged in while the window runs is listed" drive --rows 1005 2
  "$sim" unplug "$bench" --port 2 >/dev/null
  check "a camera unplugged while the window runs leaves the list" \
    drive --rows 1005 1 --contains 1000 "Camera Plug Out" --text 1106 1B40 --enabled 1003

  "$sim" unplug "$bench" --port 1 >/dev/null
  check "the selected camera unplugged leaves the list and its ids" drive --rows 1005 0 --text 1106 " ____ "
  "$sim" plug "$bench" --port 1 --family k --flash-type 137 >/dev/null
  check "a camera plugged into the empty window is listed and selected" \
    drive --rows 1005 1 --text 1106 1B3F --text 1105 0B10 --enabled 1003

  # The camera stays on the bus with its transfers failing from the 150th
  # on: its Fail stays shown.
  "$sim" fault "$bench" --port 1 --fail-transfer 150 --count 100000 >/dev/null
  check "a burn whose transfers fail shows Fail" drive --click 1003 --text 1006 Fail
  "$sim" fault "$bench" --port 1 --clear >/dev/null
  # The next burn of the camera the failed one left behind.
  check "the next burn after the failed one shows Success" drive --enabled 1003 --click 1003 --text 1006 Success
  "$sim" show "$bench" >"$work/show.txt"
  check "the camera holds the image's ids and strings again" \
    grep -qF 'hub1 1 1b40:c123 bcdDevice 0102 "Burnbox Test" "Test Camera" "SN0042"' "$work/show.txt"
  check "closing the window ends burnbox.exe" drive --close
  check "burnbox.exe ends within a minute of its close" window_ends
  check "burnbox.exe ends with the last burn's exit code" exit_code_is 0
  stop_window
  show_window_output_after_failures
}

# The multi-camera window on learned ports (the port memory of this run's
# key), as an operator runs it: two cameras there at its start, the third
# plugged in while it runs; once the three are bound to their rows, the
# camera on port 2 fails every flash block transfer from the second on.
multi_window() {
  local station=$work/multi bench=$work/multi-bench caption="Arvelon Serial Flash Multi-Burning Tool"
  cp -r data/demo/station "$station"
  data/demo/make-sample-image.sh "$station/sample.bin" 1B40 C123 0102 "Burnbox Demo" "Demo Camera" DEMO000000 >/dev/null
  sed -i 's/^\[SETTING\]/&\nMultipleMode=1\nMultiDeviceCount=3/' "$station/setting.ini"
  "$sim" new "$bench" >/dev/null
  for port in 1 2; do "$sim" plug "$bench" --port "$port" --family k >/dev/null; done
  local hub
  hub=$(build/bin/burnbox --bench "$bench" --list | awk -F'\t' 'NR == 2 { print $9 }')
  wine reg add "HKCU\\$memory_key" /v SavedCount /t REG_DWORD /d 3 /f /reg:64 </dev/null >/dev/null
  for port in 1 2 3; do
    wine reg add "HKCU\\$memory_key" /v "0$port-HubName" /t REG_SZ /d "$hub" /f /reg:64 </dev/null >/dev/null
    wine reg add "HKCU\\$memory_key" /v "0$port-RealNum" /t REG_DWORD /d "$port" /f /reg:64 </dev/null >/dev/null
  done
  start_window "$bench" "$station"

  # 1043 the camera count, 1046 the port list (column 3 the status, 6 the
  # serial), 1045 Burn-Mutiple, 1000 the log.
  check "the multi-camera window finds the two cameras on their rows" \
    drive --text 1043 02/03 --cell 1046 0 3 Ready --cell 1046 1 3 Ready --cell 1046 0 6 "next: DEMO000041"
  "$sim" plug "$bench" --port 3 --family k >/dev/null
  check "a camera plugged in while the window runs is bound to its row" \
    drive --text 1043 03/03 --contains 1000 "camera plug in!" --cell 1046 2 3 Ready \
    --cell 1046 2 6 "next: DEMO000043" --enabled 1045
  "$sim" fault "$bench" --port 2 --selector 15 --fail-transfer 2 --count 100000 >/dev/null
  check "Burn-Mutiple burns the batch to its end" \
    drive --click 1045 --contains 1000 "All Operation Finished" --contains 1000 "Batch: 2 passed, 1 failed, 0 left out."
  check "the good ports show PASS and the failing one FAIL" \
    drive --cell 1046 0 3 PASS --cell 1046 1 3 FAIL --cell 1046 2 3 PASS
  drive --print-cell 1046 0 6 --print-cell 1046 2 6 >"$work/serials.txt" || true
  "$sim" show "$bench" >"$work/show.txt"
  # The serial the row (a line of SERIALS) shows is the one port PORT's camera
  # holds.
  holds_serial_of_row() {
    local port=$1 row=$2 serials=$3 serial
    serial=$(sed -n "${row}p" "$serials" | tr -d '\r')
    echo "the row shows \"$serial\"; the bench holds:"
    cat "$work/show.txt"
    [ -n "$serial" ] &&
      grep -qF "hub1 $port 1b40:c123 bcdDevice 0102 \"Burnbox Demo\" \"Demo Camera\" \"$serial\"" "$work/show.txt"
  }
  check "port 1's camera holds the serial its row shows" holds_serial_of_row 1 1 "$work/serials.txt"
  check "port 3's camera holds the serial its row shows" holds_serial_of_row 3 2 "$work/serials.txt"
  check "the two passed rows show two serials" test "$(sort -u "$work/serials.txt" | wc -l)" = 2
  failed_port_kept_its_identity() { grep -q '^hub1 2 1b3f:0b10 ' "$work/show.txt"; }
  check "the failed port's camera did not get the new identity" failed_port_kept_its_identity

  # The operator takes the batch out and plugs the next one in.
  "$sim" fault "$bench" --port 2 --clear >/dev/null
  for port in 1 2 3; do "$sim" unplug "$bench" --port "$port" >/dev/null; done
  check "the rows of the cameras taken out are cleared" \
    drive --text 1043 00/03 --cell 1046 0 1 -- --cell 1046 1 1 -- --cell 1046 2 1 --
  for port in 1 2 3; do "$sim" plug "$bench" --port "$port" --family k >/dev/null; done
  check "the next batch's cameras are bound to their rows" \
    drive --text 1043 03/03 --cell 1046 0 3 Ready --cell 1046 1 3 Ready --cell 1046 2 3 Ready
  check "Burn-Mutiple burns the next batch to PASS" \
    drive --click 1045 --contains 1000 "Batch: 3 passed, 0 failed, 0 left out." \
    --cell 1046 0 3 PASS --cell 1046 1 3 PASS --cell 1046 2 3 PASS
  drive --print-cell 1046 0 6 --print-cell 1046 1 6 --print-cell 1046 2 6 >"$work/serials-next.txt" || true
  "$sim" show "$bench" >"$work/show.txt"
  for port in 1 2 3; do
    check "the next batch's camera on port $port holds the serial its row shows" \
      holds_serial_of_row "$port" "$port" "$work/serials-next.txt"
  done
  check "the two batches' five passed rows show five serials" \
    test "$(cat "$work/serials.txt" "$work/serials-next.txt" | tr -d '\r' | sort -u | wc -l)" = 5
  check "closing the multi-camera window ends burnbox.exe" drive --close
  check "burnbox.exe ends within a minute of the multi-camera window's close" window_ends
  # The last batch passed: 0.
  check "burnbox.exe ends with the last batch's exit code" exit_code_is 0
  stop_window
  show_window_output_after_failures
}

single_window
multi_window

echo "windows-gui-device-e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
