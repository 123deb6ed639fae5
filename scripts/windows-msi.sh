#!/usr/bin/env bash
# Builds the Windows installer build-windows/burnbox-VERSION.msi with wixl
# (data/windows/burnbox.wxs): burnbox.exe, the demo (demo.cmd, the demo
# station with its sample image, and the demo bench made by the Linux
# burnbox-sim with the cameras of data/demo/cameras.txt) and the
# documentation (the README and the man pages as text) under
# Program Files\Burnbox, and a Start menu folder (the window, the demo, the
# README). Needs build-windows/ and
# build/ (for burnbox-sim and burnbox --list). Prints the installer's path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

[ -x build-windows/bin/burnbox.exe ] || scripts/windows-build.sh >/dev/null
[ -x build/bin/burnbox-sim ] || scripts/build.sh >/dev/null
command -v wixl >/dev/null || scripts/windows-deps.sh

version=$(sed -n 's/^project(burnbox VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out="$root/build-windows/msi"
stage="$out/stage"
rm -rf "$out"
mkdir -p "$stage/demo" "$stage/doc"

# Text files for Windows readers: CR LF line ends.
crlf() { sed 's/\r*$/\r/' "$@"; }

# Without its debugging information: a tenth of the size.
x86_64-w64-mingw32-strip -o "$stage/burnbox.exe" build-windows/bin/burnbox.exe

cp -r data/demo/station "$stage/demo/station"
data/demo/make-sample-image.sh "$stage/demo/station/sample.bin" 1B40 C123 0102 "Burnbox Demo" "Demo Camera" DEMO000000
bench="$stage/demo/bench"
build/bin/burnbox-sim new "$bench" >/dev/null
while read -r port family; do
  build/bin/burnbox-sim plug "$bench" --port "$port" --family "$family" >/dev/null
done <data/demo/cameras.txt

# demo.cmd burns each camera of the bench by its device id (the column named
# "device id" of burnbox --list).
build/bin/burnbox --bench "$bench" --list |
  awk -F '\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "device id") column = i; next }
               column { printf "call :burn \"%s\"\r\n", $column }' >"$out/burns.txt"
[ -s "$out/burns.txt" ] || { echo "windows-msi: the demo bench lists no camera" >&2; exit 1; }
awk -v burns="$out/burns.txt" '$0 == "@BURNS@\r" { while ((getline line <burns) > 0) print line; next } { print }' \
  data/windows/demo.cmd.in >"$stage/demo.cmd"
cp data/windows/window.cmd "$stage/window.cmd"
# The bench's lock files belong to a run, not to the bench.
rm -f "$bench"/*.lock

crlf README.md >"$stage/doc/README.txt"
for page in docs/man/burnbox.1.scd docs/man/burnbox-station.5.scd; do
  name=$(basename "$page" .scd)
  scdoc <"$page" | groff -man -Tutf8 -P-cbou 2>/dev/null | crlf >"$stage/doc/$name.txt"
done
cp docs/json-schema.json "$stage/doc/"

# The files of demo/ and doc/; burnbox.exe, demo.cmd and window.cmd are named in the .wxs.
(cd "$out" && find stage/demo stage/doc -type f | sort |
  wixl-heat --prefix stage/ --directory-ref INSTALLDIR --component-group ProgramFiles --var var.StageDir --win64 \
    >files.wxs)
msi="$root/build-windows/burnbox-$version.msi"
(cd "$out" && wixl --arch x64 -D Version="$version" -D StageDir=stage -D Win64=yes -o "$msi" \
  "$root/data/windows/burnbox.wxs" files.wxs)
echo "$msi"
