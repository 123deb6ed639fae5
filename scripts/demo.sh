#!/usr/bin/env bash
# Builds the product and runs its main job on the demo bench.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$(scripts/build.sh | tail -n 1)
bin="$dir/bin"
echo "The unattended burn has not landed yet; showing what exists."
"$bin/burnbox" --version
"$bin/burnbox-sim" --version
