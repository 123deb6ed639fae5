#!/usr/bin/env bash
# End-to-end checks of the Windows burnbox.exe under wine on a virtual bench
# made by the Linux burnbox-sim, as an operator runs it: list, inspect, an
# unattended burn, the history, the JSON listing, and the refusals' exit
# codes. Every exit code is the full one, read by burnbox-exit-code.exe.
# Needs build-windows/ and build/ (scripts/windows-test.sh runs it inside its
# wine session).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
exe="$root/build-windows/bin"
sim="$root/build/bin/burnbox-sim"
export WINEPREFIX="${WINEPREFIX:-$root/build-windows/wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export BURNBOX_TIME_SCALE=0.01

work=$(mktemp -d -t burnbox-windows-e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT
station="$work/station"
bench="$work/bench"
cp -r data/demo/station "$station"
data/demo/make-sample-image.sh "$station/sample.bin" 1B40 C123 0102 "Burnbox Demo" "Demo Camera" DEMO000000
"$sim" new "$bench" >/dev/null
"$sim" plug "$bench" --port 1 --family k --flash-type 137 >/dev/null

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
home_args=(--home "$(windows_path "$station")")
bench_args=(--bench "$(windows_path "$bench")")

passed=0
failed=0
out="$work/out.txt"
code=0
# Runs burnbox.exe with its arguments; its output (carriage returns taken
# out) goes to $out, its exit code to $code.
burnbox() {
  wine "$exe/burnbox-exit-code.exe" "$exe/burnbox.exe" "$@" </dev/null >"$out.raw" 2>&1 || true
  sed 's/\r$//' "$out.raw" >"$out.all"
  code=$(sed -n 's/^exit code \([0-9]*\)$/\1/p' "$out.all" | tail -n 1)
  grep -v '^exit code [0-9]*$' "$out.all" >"$out" || true
}
check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name (exit code ${code:-none})"
    sed 's/^/     | /' "$out" | head -n 20
  fi
}
exit_is() { [ "${code:-}" = "$1" ]; }
output_has() { grep -qF -- "$1" "$out"; }

burnbox "${bench_args[@]}" --list
check "--list exits 0" exit_is 0
check "--list shows the camera and its flash" output_has "W25X10CL"

burnbox --inspect "$(windows_path "$station/sample.bin")"
check "--inspect exits 0" exit_is 0
check "--inspect classifies the image" output_has "Image code:"

burnbox "${home_args[@]}" "${bench_args[@]}" -s sample.bin
check "-s burn exits 0" exit_is 0
check "-s burn says the download completed" output_has "Download complete."
check "Result.txt says pass" grep -q "pass" "$station/Result.txt"
"$sim" show "$bench" >"$out"
check "the bench camera has the new strings" output_has '"Burnbox Demo" "Demo Camera" "DEMO000041"'
check "the serial rule advanced" grep -q "DEMO000042" "$station/iSerialNumber.txt"

burnbox "${home_args[@]}" --history
check "--history exits 0" exit_is 0
check "--history records the pass with its serial" output_has "serial   DEMO000041"

burnbox "${bench_args[@]}" --list --json
check "--list --json exits 0" exit_is 0
check "--list --json gives the camera's new ids" python3 -c '
import json, sys
cameras = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
sys.exit(0 if [(c["vid"], c["pid"]) for c in cameras] == [("1b40", "c123")] else 1)' "$out"

burnbox "${home_args[@]}" "${bench_args[@]}" -s missing.bin
check "a missing image exits 10" exit_is 10
burnbox --no-such-option
check "an unknown option exits 64" exit_is 64
burnbox --bench "$(windows_path "$work/no-bench")" --list
check "a missing bench exits 69" exit_is 69

echo "windows-e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
