#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through CTest; the
# line's tests run again on a throwaway PostgreSQL server (without one they
# skip).
# Usage: scripts/test.sh [address|thread]   (a sanitizer build of the tests)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$(scripts/build.sh "${1:-}" | tail -n 1)
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
scripts/with-postgres.sh -- ctest --test-dir "$dir" --output-on-failure -j "$jobs" -R '^(LineTakeTest|LineStation|LineServerCrash|LineTls)\.'
