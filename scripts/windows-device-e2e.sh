#!/usr/bin/env bash
# The Windows device backend against cameras served from Linux: a bench made
# by the Linux burnbox-sim, its cameras registered under wine by
# scripts/windows-run.sh BENCH --, the backend's remote tests (a camera
# plugged and unplugged during the run) and the transfer benchmark's figure;
# the preview of cameras that run their firmware, and its frame rate;
# then burnbox.exe without --bench on the machine's cameras (DirectShow,
# kernel streaming, SetupAPI, the hub drivers): --list, an unattended burn
# and a multi-camera batch with a failing port, each camera checked from the
# bench with the Linux burnbox-sim.
set -euo pipefail
cd "$(dirname "$0")/.."
sim=build/bin/burnbox-sim
bench=$(mktemp -d)
work=$(mktemp -d)
memory_key='Software\BurnboxDeviceE2E'
export WINEPREFIX="${WINEPREFIX:-$PWD/build-windows/wine}" WINEDEBUG="${WINEDEBUG:--all}"
trap 'rm -rf "$bench" "$work"; wine reg delete "HKCU\\$memory_key" /f /reg:64 >/dev/null 2>&1 || true' EXIT
"$sim" new "$bench" >/dev/null
"$sim" plug "$bench" --port 1 --family k >/dev/null
"$sim" plug "$bench" --port 2 --family m --transport tunnel >/dev/null
"$sim" plug "$bench" --port 3 --family j --xu alternate --block 4096 >/dev/null

BURNBOX_TEST_BENCH=$(winepath -w "$bench") BURNBOX_TIME_SCALE=0.01 \
  scripts/windows-run.sh "$bench" -- build-windows/bin/test_device_windows.exe --gtest_filter='RemoteBench*'
BURNBOX_TIME_SCALE=0 scripts/windows-run.sh "$bench" -- build-windows/bin/burnbox-filter-bench.exe 500

# The preview through the capture graph: two cameras that run their firmware
# stream from ks-serve through the emulated filters' capture pins (the last
# case unplugs them mid-preview), and the frame rate through the graph.
"$sim" new "$work/preview" >/dev/null
data/demo/make-sample-image.sh "$work/preview.bin" 1B40 C123 0102 "Burnbox Demo" "Demo Camera" DEMO000000 >/dev/null
"$sim" plug "$work/preview" --port 1 --family k --image "$work/preview.bin" >/dev/null
"$sim" plug "$work/preview" --port 2 --family m --transport tunnel --image "$work/preview.bin" >/dev/null
BURNBOX_TIME_SCALE=0 scripts/windows-run.sh "$work/preview" -- build-windows/bin/burnbox-preview-bench.exe 3
BURNBOX_TEST_BENCH=$(winepath -w "$work/preview") BURNBOX_TIME_SCALE=0.01 \
  scripts/windows-run.sh "$work/preview" -- build-windows/bin/test_device_windows.exe --gtest_filter='RemotePreview*'

passed=0
failed=0
out=$work/out.txt
check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    sed 's/^/     | /' "$out" | head -n 30
  fi
}
output_has() { grep -qF -- "$1" "$out"; }
# burnbox.exe without --bench on the bench's cameras; its status in $code.
code=0
burnbox() {
  code=0
  BURNBOX_TIME_SCALE=0.01 BURNBOX_PORT_MEMORY_KEY=$memory_key scripts/windows-run.sh "$1" -- "${@:2}" \
    </dev/null >"$out" 2>&1 || code=$?
}
exit_is() { [ "$code" = "$1" ]; }

# The listing of the machine's cameras is the one the bench gives.
"$sim" new "$work/bench" >/dev/null
"$sim" plug "$work/bench" --port 1 --family k --flash-type 137 >/dev/null
"$sim" plug "$work/bench" --port 2 --family m --transport tunnel >/dev/null
build/bin/burnbox --bench "$work/bench" --list >"$work/bench-list.txt"
burnbox "$work/bench" --list
check "--list on the machine's cameras exits 0" exit_is 0
check "--list shows what the bench's own port lists" diff -u "$work/bench-list.txt" "$out"
build/bin/burnbox --bench "$work/bench" --list --json >"$work/bench-list.json"
burnbox "$work/bench" --list --json
check "--list --json shows what the bench's own port lists" diff -u "$work/bench-list.json" "$out"

station=$work/station
cp -r data/demo/station "$station"
data/demo/make-sample-image.sh "$station/sample.bin" 1B40 C123 0102 "Burnbox Demo" "Demo Camera" DEMO000000
home=$(winepath -w "$station")
"$sim" unplug "$work/bench" --port 2 >/dev/null
burnbox "$work/bench" --home "$home" -silent -s sample.bin
check "-silent -s through DirectShow exits 0" exit_is 0
check "-silent -s says the download completed" output_has "Download complete."
"$sim" show "$work/bench" >"$out"
check "the camera came back with its new identity" \
  output_has 'hub1 1 1b40:c123 bcdDevice 0102 "Burnbox Demo" "Demo Camera" "DEMO000041"'

# A batch of eight cameras on ports learned beforehand (the port memory of
# a key of this run's own), the camera on port 5 failing every flash block
# transfer of its burn. The batch checks each returned camera by the strings
# it reads from it; the bench says what each camera holds.
"$sim" new "$work/multi" >/dev/null
for port in 1 2 3 4 5 6 7 8; do "$sim" plug "$work/multi" --port "$port" --family k >/dev/null; done
"$sim" fault "$work/multi" --port 5 --selector 15 --fail-transfer 2 --count 100000 >/dev/null
hub=$(build/bin/burnbox --bench "$work/multi" --list | awk -F'\t' 'NR == 2 { print $9 }')
wine reg add "HKCU\\$memory_key" /v SavedCount /t REG_DWORD /d 8 /f /reg:64 >/dev/null
for port in 1 2 3 4 5 6 7 8; do
  wine reg add "HKCU\\$memory_key" /v "0$port-HubName" /t REG_SZ /d "$hub" /f /reg:64 >/dev/null
  wine reg add "HKCU\\$memory_key" /v "0$port-RealNum" /t REG_DWORD /d "$port" /f /reg:64 >/dev/null
done
sed -i 's/^\[SETTING\]/&\nMultipleMode=1\nMultiDeviceCount=8/' "$station/setting.ini"
burnbox "$work/multi" --home "$home" --multi-once
cp "$out" "$work/batch.txt"
check "--multi-once with a failing port exits 1" exit_is 1
check "--multi-once passes the seven good ports and fails the other" \
  output_has "Batch: 7 passed, 1 failed, 0 left out."
check "--multi-once fails port 5" output_has "port 05: state 39 fail"
"$sim" show "$work/multi" >"$work/show.txt"
# Each good port's line names the serial its camera holds.
held_serial() { grep "^port 0$1: state 38 pass," "$work/batch.txt" | sed -n 's/.*iSerialNumber "\([^"]*\)".*/\1/p'; }
camera_holds() {
  local serial
  serial=$(held_serial "$1")
  [ -n "$serial" ] && grep -qF "hub1 $1 1b40:c123 bcdDevice 0102 \"Burnbox Demo\" \"Demo Camera\" \"$serial\"" "$work/show.txt"
}
cp "$work/show.txt" "$out"
for port in 1 2 3 4 6 7 8; do
  check "the batch's camera on port $port passed and holds the serial its port reports" camera_holds "$port"
done
kept_old_identity() { ! grep -q "^hub1 $1 1b40:c123" "$work/show.txt"; }
check "the failed port's camera did not get the new identity" kept_old_identity 5
check "the seven good cameras hold seven serials" \
  test "$(grep -o '"DEMO0000[0-9]*"' "$work/show.txt" | sort -u | wc -l)" = 7

echo "windows-device-e2e: $passed passed, $failed failed"
[ "$failed" = 0 ]
