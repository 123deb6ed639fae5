#!/usr/bin/env bash
# Builds the benchmarks into build/ (beside the tests) and runs them: every
# chip family's burn on the virtual bench, and eight cameras at once against
# one. Extra arguments go to the benchmark program
# (e.g. --benchmark_filter=Burn/k). BURNBOX_TIME_SCALE shortens every wait;
# unset, the burns run in real time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DBURNBOX_BENCHMARKS=ON -DBURNBOX_WERROR=ON >/dev/null
cmake --build build --target burnbox_bench burnbox-sim
build/bin/burnbox_bench "$@"
