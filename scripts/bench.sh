#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and runs them.
# Usage: scripts/bench.sh [benchmark binary name filter] [extra benchmark args]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
filter="${1:-}"; shift || true
"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root"
dir="${BENCH_BUILD:-$root/build-bench}"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUARREND_BENCH=ON -DQUARREND_TESTS=OFF >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
for bin in "$dir"/bench/*_bench; do
  [ -e "$bin" ] || continue
  name="$(basename "$bin")"
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  echo "== $name"
  "$bin" "$@"
done
