#!/usr/bin/env bash
# End-to-end checks of the Windows burnbox.exe under wine on a virtual bench
# made by the Linux burnbox-sim, as an operator runs it: list, inspect, an
# unattended burn, the history, the JSON listing, and the refusals' exit
# codes; then the installer: installed silently, the demo run from the
# installed files and checked on its cameras, uninstalled without a trace.
# Every exit code of burnbox.exe is the full one, read by
# burnbox-exit-code.exe.
# Needs build-windows/ and build/ (scripts/windows-test.sh runs it inside its
# wine session).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
exe="$root/build-windows/bin"
sim="$root/build/bin/burnbox-sim"
# No menu entries of the installer's shortcuts in the Linux desktop.
export WINEPREFIX="${WINEPREFIX:-$root/build-windows/wine}" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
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

# A station of a line: this build cannot reach the line's server, so the
# burn is refused before the camera is written and no serial is spent.
line_station="$work/line-station"
line_bench="$work/line-bench"
cp -r data/demo/station "$line_station"
cp "$station/sample.bin" "$line_station/"
printf '\r\n[LINE]\r\nConnection=host=/run/postgresql dbname=line\r\nStation=s1\r\n' >>"$line_station/setting.ini"
"$sim" new "$line_bench" >/dev/null
"$sim" plug "$line_bench" --port 1 --family k --flash-type 137 >/dev/null
"$sim" show "$line_bench" >"$work/line-bench-before"
burnbox --home "$(windows_path "$line_station")" --bench "$(windows_path "$line_bench")" -s sample.bin
check "a station of a line is refused" test "${code:-0}" != 0
check "the refusal says why" output_has "[LINE] names a line server, which this Windows build cannot reach yet"
check "the refused station spent no serial" cmp -s "$line_station/iSerialNumber.txt" data/demo/station/iSerialNumber.txt
"$sim" show "$line_bench" >"$out"
check "the refused station's camera is untouched" cmp -s "$out" "$work/line-bench-before"

# The installer, as an operator uses it.
msi=$(scripts/windows-msi.sh | tail -n 1)
product=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/Burnbox"
# What the installer puts into the prefix: the program folder, the Start
# menu folder, the cached package.
traces() {
  find "$drive_c" \( -path "$drive_c/Program Files*/Burnbox" -o -path '*/Start Menu/Programs/Burnbox' \) -print \
    2>/dev/null
  ls "$drive_c/windows/Installer" 2>/dev/null | grep -v -x -F -f "$work/installer-cache" || true
}
registered() { wine reg query "$1" /reg:64 </dev/null >/dev/null 2>&1; }
# Runs a Windows command of its own; its output goes to $out, its exit code to $code.
windows() {
  code=0
  wine "$@" </dev/null >"$out.raw" 2>&1 || code=$?
  sed 's/\r$//' "$out.raw" >"$out"
}
# Whether a shortcut file names PATH (its target, its working folder), in
# the ANSI or the UTF-16 strings of the file.
entry_names() { [ -f "$1" ] && { strings -a "$1" && strings -a -e l "$1"; } | grep -i -x -F "$2" >/dev/null; }
# The installer's own row of a shortcut: its target and working folder.
shortcut_row_has() {
  msiinfo export "$msi" Shortcut | tr -d '\r' | awk -F '\t' -v id="$1" -v target="$2" -v folder="$3" \
    '$1 == id && index($5, target) && $12 == folder { found = 1 } END { exit !found }'
}
nothing_left() { [ -z "$(traces)" ] && ! registered "$uninstall_key" && ! registered 'HKLM\Software\Burnbox'; }

ls "$drive_c/windows/Installer" 2>/dev/null >"$work/installer-cache" || true
if [ -n "$(traces)" ]; then
  failed=$((failed + 1))
  echo "FAIL the wine prefix holds Burnbox already (an earlier run ended before uninstalling): remove $WINEPREFIX"
else
  windows msiexec /i "$(windows_path "$msi")" /qn
  check "msiexec /i installs" exit_is 0
  check "burnbox.exe is in Program Files" test -f "$installed/burnbox.exe"
  check "the demo station and bench are installed" test -f "$installed/demo/station/setting.ini" \
    -a -f "$installed/demo/station/sample.bin" -a -f "$installed/demo/bench/bench.txt"
  check "the documentation is installed" test -f "$installed/doc/README.txt" -a -f "$installed/doc/burnbox.1.txt"
  check "the Start menu has the demo" test -n "$(find "$drive_c" -path '*/Start Menu/Programs/Burnbox/Burnbox demo.lnk')"
  window_entry=$(find "$drive_c" -path '*/Start Menu/Programs/Burnbox/Burnbox.lnk' | head -n 1)
  check "the Start menu has the window" test -n "$window_entry"
  check "the window's entry starts the installed launcher" entry_names "$window_entry" 'C:\Program Files\Burnbox\window.cmd'
  check "the window's entry starts in the program folder" entry_names "$window_entry" 'C:\Program Files\Burnbox\'
  check "the installer's row of the window's entry" shortcut_row_has WindowShortcut 'window.cmd' 'INSTALLDIR'
  check "the installed launcher starts burnbox.exe on the user's station" grep -q \
    'start "" "%program%burnbox.exe" --home "%station%"' "$installed/window.cmd"
  check "the product is registered for uninstalling" registered "$uninstall_key"

  demo="$work/demo"
  windows cmd /c 'C:\Program Files\Burnbox\demo.cmd' "$(windows_path "$demo")"
  check "the installed demo burns every camera" exit_is 0
  check "the demo's station says pass" grep -q "pass" "$demo/station/Result.txt"
  "$sim" show "$demo/bench" >"$out"
  check "the demo's first camera has the new strings" output_has '"Burnbox Demo" "Demo Camera" "DEMO000041"'
  check "the demo's second camera has the next serial" output_has '"Burnbox Demo" "Demo Camera" "DEMO000042"'
  check "no camera of the demo is left in its boot code" test "$(grep -c 'boot-code$' "$out")" = 0
  check "the installed demo is left as installed" diff -r "$installed/demo" "$(dirname "$msi")/msi/stage/demo"

  # The installed demo beside a burnbox.exe that ends as a program ended by
  # an access violation does (its exit code negative as a signed number):
  # the demo fails and says so, and shows no earlier burn's result.
  crashing="$work/crashing"
  mkdir -p "$crashing"
  cp "$installed/demo.cmd" "$crashing/"
  cp -r "$installed/demo" "$crashing/demo"
  printf '#include <windows.h>\nint main(void) { ExitProcess(0xC0000005u); }\n' >"$work/crash.c"
  x86_64-w64-mingw32-gcc -o "$crashing/burnbox.exe" "$work/crash.c"
  windows cmd /c "$(windows_path "$crashing/demo.cmd")" "$(windows_path "$work/crash-demo")"
  check "a demo whose burns end by an exception fails" test "$code" != 0
  check "the demo names the burn's exit code" output_has "ended with exit code -1073741819"
  check "the demo shows no result of a burn that wrote none" output_has "demo: the burn wrote no Result.txt"

  windows msiexec /x "$(windows_path "$msi")" /qn
  check "msiexec /x uninstalls" exit_is 0
  check "the window's entry is removed" test ! -e "$window_entry"
  check "nothing of Burnbox is left" nothing_left
fi

echo "windows-e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
