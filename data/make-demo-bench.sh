#!/usr/bin/env bash
# Makes the demo bench: cameras of several chip families with blank flash,
# so that every family's download path has a camera to run on.
# Usage: data/make-demo-bench.sh DIR [BURNBOX-SIM]
set -euo pipefail
dir=${1:?usage: make-demo-bench.sh DIR [burnbox-sim]}
sim=${2:-$(dirname "$0")/../build/bin/burnbox-sim}

"$sim" new "$dir"
"$sim" plug "$dir" --port 1 --family k --flash-type 137
"$sim" plug "$dir" --port 2 --family j --flash-type 134
"$sim" plug "$dir" --port 3 --family n --flash-type 145 --reg 0x20D9=0x80
"$sim" plug "$dir" --port 4 --family l --flash-type 254
"$sim" plug "$dir" --port 5 --family f --flash-type 166 --block 4096
"$sim" plug "$dir" --port 6 --family m --transport tunnel --flash-type 127
"$sim" plug "$dir" --port 7 --family o --flash-type 145 --reg 0x2051=0x40
"$sim" plug "$dir" --port 8 --family i --xu alternate --flash-type 170
"$sim" show "$dir"
