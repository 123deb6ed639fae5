#!/usr/bin/env bash
# Builds the product and runs its main job for real: a station with a device
# set and a serial-number rule burns the sample image, unattended, into two
# cameras of different chip families on the demo bench, one after the other.
# Exits 1 when a burn fails.
#
# BURNBOX_BIN=DIR runs the programs in DIR instead of building them, with the
# demo files installed beside them when they are there: after installing the
# package, BURNBOX_BIN=/usr/bin scripts/demo.sh runs the installed files.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${BURNBOX_BIN:-}" ]; then
  bin=$(cd "$BURNBOX_BIN" && pwd)
  demo_data="$bin/../share/burnbox/demo"
  [ -d "$demo_data" ] || demo_data="$(pwd)/data/demo"
else
  dir=$(scripts/build.sh | tail -n 1)
  bin="$(pwd)/$dir/bin"
  demo_data="$(pwd)/data/demo"
fi
demo=$(mktemp -d -t burnbox-demo.XXXXXX)
trap 'rm -rf "$demo"' EXIT

# Every wait and every simulated device time at a small fraction of its length.
export BURNBOX_TIME_SCALE=${BURNBOX_TIME_SCALE:-0.002}
export XDG_RUNTIME_DIR="$demo/runtime" XDG_CONFIG_HOME="$demo/config"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
station="$demo/station"
bench="$demo/bench"
cp -r "$demo_data/station" "$station"
"$demo_data/make-sample-image.sh" "$station/sample.bin" 1B40 C123 0102 "Burnbox Demo" "Demo Camera" DEMO000000
"$bin/burnbox-sim" new "$bench" >/dev/null
while read -r port family; do
  "$bin/burnbox-sim" plug "$bench" --port "$port" --family "$family" >/dev/null
done <"$demo_data/cameras.txt"

section() { printf '\n== %s\n' "$*"; }

section "The station"
echo "settings file:"; sed 's/^/  /' "$station/setting.ini"
echo "serial number rule:"; sed 's/^/  /' "$station/iSerialNumber.txt"
"$bin/burnbox" --inspect "$station/sample.bin" | sed 's/^/  /'

section "The bench before"
"$bin/burnbox-sim" show "$bench"
# The device id column, found by its header, so that more columns can come.
mapfile -t device_ids < <("$bin/burnbox" --bench "$bench" --list |
  awk -F '\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "device id") column = i; next } column { print $column }')

if [ ${#device_ids[@]} -eq 0 ]; then
  echo "demo: burnbox lists no camera on the demo bench" >&2
  exit 1
fi

n=0
failed=0
for id in "${device_ids[@]}"; do
  n=$((n + 1))
  section "Burn $n: burnbox -s sample.bin -HWID $id"
  set +e
  "$bin/burnbox" --home "$station" --bench "$bench" -s sample.bin -HWID "$id" 2>"$demo/log-$n.txt"
  code=$?
  set -e
  grep -E 'Select camera|Download|Start|Retry|fail|Fail' "$demo/log-$n.txt" | sed 's/^/  /' || true
  echo "exit code: $code"
  [ "$code" -eq 0 ] || failed=1
  echo "Result.txt: $(cat "$station/Result.txt" 2>/dev/null || echo '(none)')"
  echo "next serial number in the rule file: $(sed -n 2p "$station/iSerialNumber.txt")"
done

section "CmdModeLog.log"
sed 's/^/  /' "$station/CmdModeLog.log"

section "The burn history: burnbox --history"
"$bin/burnbox" --home "$station" --history | sed 's/^/  /'

section "The bench after: each camera's new identity"
"$bin/burnbox-sim" show "$bench"
# Every camera took its own burn: none is left in its boot code.
if "$bin/burnbox-sim" show "$bench" | grep -q 'boot-code$'; then
  echo "demo: a camera was left in its boot code" >&2
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "demo: a burn failed" >&2
  exit 1
fi
