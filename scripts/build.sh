#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/, build-tsan/ with a
# sanitizer argument). Usage: scripts/build.sh [address|thread]
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize="${1:-}"
case "$sanitize" in
  "") dir=build ;;
  address) dir=build-asan ;;
  thread) dir=build-tsan ;;
  *) echo "usage: $0 [address|thread]" >&2; exit 2 ;;
esac

scripts/deps.sh
cmake -S . -B "$dir" -G Ninja -DBURNBOX_SANITIZE="$sanitize" >/dev/null
cmake --build "$dir"
echo "$dir"
