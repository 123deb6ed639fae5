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
# Checkouts of the same tree (a clone, a worktree, CI) share ccache's entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
# Warnings are errors in the project's own builds (packagers' builds keep the
# default, off).
cmake -S . -B "$dir" -G Ninja -DBURNBOX_SANITIZE="$sanitize" -DBURNBOX_WERROR=ON >/dev/null
cmake --build "$dir"
echo "$dir"
