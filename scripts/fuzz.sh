#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-16 in build-fuzz/ and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target name filter]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
filter="${2:-}"
"$root/scripts/install-deps.sh" fuzz
export CCACHE_BASEDIR="$root"
dir="${FUZZ_BUILD:-$root/build-fuzz}"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-16 -DQUARREND_FUZZ=ON -DQUARREND_TESTS=OFF >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
status=0
for bin in "$dir"/fuzz/*_fuzz; do
  name="$(basename "$bin")"
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  corpus="$root/fuzz-corpus/$name"
  mkdir -p "$corpus"
  echo "== $name ($seconds s)"
  if ! "$bin" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=0 \
      "$corpus" 2>"$dir/$name.log"; then
    echo "FAILED: $name (see $dir/$name.log)"; status=1
  fi
done
exit $status
