#!/usr/bin/env bash
# The soak campaign's short form (ctest soak_short, label "soak"): a fixed
# seed and a few jobs on the bench's own port, then a few on the emulated USB
# bus; it passes when both checks end with the summary's zeros. A failed
# run's folder is kept and named.
#
# Usage: tools/soak/short.sh [BENCH_JOBS [BUS_JOBS [SEED]]]
# BURNBOX_BIN names the folder of burnbox and burnbox-sim (default build/bin).
set -uo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
bench_jobs=${1:-60}
bus_jobs=${2:-6}
seed=${3:-11}
runs=$(mktemp -d "${TMPDIR:-/tmp}/burnbox-soak-short.XXXXXX") || exit 2

failed=0
run() {
  local name=$1
  shift
  "$root/scripts/soak.sh" --seed "$seed" --out "$runs/$name" "$@" || {
    echo "soak-short: the $name run found violations; kept in $runs/$name (violations.txt)" >&2
    failed=1
  }
}
run bench --burns "$bench_jobs"
[ "$bus_jobs" -gt 0 ] && run bus --burns "$bus_jobs" --bus
[ $failed = 0 ] && rm -rf "$runs"
exit $failed
