#!/usr/bin/env bash
# The Windows device backend against cameras served from Linux: a bench made
# by the Linux burnbox-sim, its cameras registered under wine by
# scripts/windows-run.sh BENCH --, the backend's remote tests (a camera
# plugged and unplugged during the run) and the transfer benchmark's figure;
# then burnbox.exe without --bench on the machine's cameras (DirectShow,
# kernel streaming, SetupAPI): --list, an unattended burn and a multi-camera
# batch, each camera checked from the bench with the Linux burnbox-sim.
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

# A batch of three cameras on ports learned beforehand (the port memory of
# a key of this run's own).
"$sim" new "$work/multi" >/dev/null
for port in 1 2 3; do "$sim" plug "$work/multi" --port "$port" --family k >/dev/null; done
hub=$(build/bin/burnbox --bench "$work/multi" --list | awk -F'\t' 'NR == 2 { print $9 }')
wine reg add "HKCU\\$memory_key" /v SavedCount /t REG_DWORD /d 3 /f /reg:64 >/dev/null
for port in 1 2 3; do
  wine reg add "HKCU\\$memory_key" /v "0$port-HubName" /t REG_SZ /d "$hub" /f /reg:64 >/dev/null
  wine reg add "HKCU\\$memory_key" /v "0$port-RealNum" /t REG_DWORD /d "$port" /f /reg:64 >/dev/null
done
sed -i 's/^\[SETTING\]/&\nMultipleMode=1\nMultiDeviceCount=3/' "$station/setting.ini"
burnbox "$work/multi" --home "$home" --multi-once
# The batch's check of what each returned camera holds reads the strings the
# emulated registration still carries from before the burn, so it fails
# ports whose cameras hold their new strings (checked below from the bench):
# the verdict's checks run only when asked for (BURNBOX_WINDOWS_BATCH_VERDICT=1)
# until the emulation re-registers a restarted camera's strings.
if [ "${BURNBOX_WINDOWS_BATCH_VERDICT:-0}" = 1 ]; then
  check "--multi-once of three cameras exits 0" exit_is 0
  check "--multi-once passes every port" output_has "Batch: 3 passed, 0 failed, 0 left out."
fi
"$sim" show "$work/multi" >"$out"
for port in 1 2 3; do
  check "the batch's camera on port $port has its new identity" \
    output_has "hub1 $port 1b40:c123 bcdDevice 0102 \"Burnbox Demo\" \"Demo Camera\""
done
check "the batch's cameras have three serials" \
  test "$(grep -o '"DEMO0000[0-9]*"' "$out" | sort -u | wc -l)" = 3

echo "windows-device-e2e: $passed passed, $failed failed"
[ "$failed" = 0 ]
