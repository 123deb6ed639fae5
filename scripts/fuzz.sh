#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each one for SECONDS
# (default 60) on a copy of its committed corpus, fuzz/corpus/TARGET/. Fails
# when any target finds a crash, a leak, undefined behaviour or a broken
# property; the input that shows it is kept in build-fuzz/findings/TARGET/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
case "$seconds" in
  "" | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

scripts/deps.sh
# Checkouts of the same tree share ccache's entries, as in scripts/build.sh.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1
dir=build-fuzz
CXX=clang++ cmake -S . -B "$dir" -G Ninja -DBURNBOX_FUZZ=ON -DBURNBOX_TESTS=OFF -DBURNBOX_MAN_PAGES=OFF \
  -DBURNBOX_WERROR=ON >/dev/null

targets=()
for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
cmake --build "$dir" --target "${targets[@]/%/_fuzz}"

# The targets write rule files, settings and definitions into a private
# program folder: on a memory file system when there is one, as their fsyncs
# would otherwise dominate.
scratch_parent=/dev/shm
[ -d "$scratch_parent" ] && [ -w "$scratch_parent" ] || scratch_parent="$dir"
scratch=$(mktemp -d "$scratch_parent/burnbox-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
  run="$scratch/$target"
  findings="$dir/findings/$target"
  mkdir -p "$run/home" "$run/config" "$run/runtime" "$findings"
  chmod 700 "$run/runtime"
  cp -r "fuzz/corpus/$target" "$run/corpus"
  max_len=4096
  [ "$target" = image ] && max_len=70000  # whole images of up to 64 KiB
  echo "fuzz: $target for ${seconds}s"
  if ! BURNBOX_HOME="$run/home" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime" \
    "$dir/bin/${target}_fuzz" "$run/corpus" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$dir/findings/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 40 "$dir/findings/$target.log" >&2
  fi
  grep -E '^stat::number_of_executed_units' "$dir/findings/$target.log" | sed "s/^/fuzz: $target: /" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs in $dir/findings/)" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each without a finding"
