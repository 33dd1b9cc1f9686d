#!/usr/bin/env bash
# Builds the libFuzzer targets and the seed writer with clang-16 in build-fuzz/, writes a seed
# corpus for every target with the project's own writers, and runs each target for a while from
# its seeds plus what earlier runs found. Exits non-zero when any target finds something (a crash,
# a leak, a timeout, running out of memory), naming the target, its log and the saved input.
#
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target name filter]
# Environment:
#   FUZZ_BUILD  build folder (default: build-fuzz in the repository)
#   FUZZ_WORK   scratch folder for seeds, grown corpora, findings and logs
#               (default: ${TMPDIR:-/tmp}/quarrend-fuzz; grown corpora are kept between runs)
#   FUZZ_JOBS   parallel compile jobs (default: the number of processors)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
filter="${2:-}"
dir="${FUZZ_BUILD:-$root/build-fuzz}"
work="${FUZZ_WORK:-${TMPDIR:-/tmp}/quarrend-fuzz}"
jobs="${FUZZ_JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh" fuzz
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"  # as scripts/build.sh: room for every flavour
targets=()
for src in "$root"/fuzz/*_fuzz.cpp; do
  name="$(basename "$src" .cpp)"
  [ -n "$filter" ] && [[ "$name" != *"$filter"* ]] && continue
  targets+=("$name")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz target matches \"$filter\"" >&2
  exit 2
fi
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1" \
  -DCMAKE_CXX_COMPILER=clang++-16 -DQUARREND_FUZZ=ON -DQUARREND_TESTS=OFF -DQUARREND_PCH=OFF >/dev/null
cmake --build "$dir" --parallel "$jobs" --target make_fuzz_seeds "${targets[@]}"

# Seeds are written afresh on every run, so they always match the current formats.
seeds="$work/seeds"
rm -rf "$seeds"
mkdir -p "$work/corpus" "$work/findings" "$work/logs"
"$dir/make_fuzz_seeds" "$seeds" >"$work/logs/make_fuzz_seeds.log"

status=0
for name in "${targets[@]}"; do
  corpus="$work/corpus/$name"
  findings="$work/findings/$name"
  log="$work/logs/$name.log"
  mkdir -p "$corpus" "$seeds/$name"
  rm -rf "$findings"
  mkdir -p "$findings"
  # Inputs may grow a quarter beyond the largest seed, and never below 4 KiB.
  largest="$(find "$seeds/$name" -type f -printf '%s\n' | sort -n | tail -n 1)"
  max_len=$(( ${largest:-0} + ${largest:-0} / 4 ))
  [ "$max_len" -lt 4096 ] && max_len=4096
  echo "== $name ($seconds s, $(find "$seeds/$name" -type f | wc -l) seeds, max_len $max_len)"
  # New inputs go into the first folder: the scratch corpus, never the seeds or the repository.
  code=0
  "$dir/fuzz/$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds/$name" >"$log" 2>&1 || code=$?
  inited="$(grep -m1 -o 'INITED cov: [0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  final="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)"
  runs="$(grep -o 'number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  grown="$(find "$corpus" -type f | wc -l)"
  echo "   coverage ${inited:-?} at start, ${final:-?} at end; ${runs:-?} runs; corpus $grown files"
  # Slow inputs are saved too ("slow-unit-"), but only these count as findings.
  found="$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) |
    head -n 1)"
  if [ "$code" -ne 0 ] || [ -n "$found" ]; then
    echo "FAILED: $name (exit $code; log $log${found:+; input $found})"
    status=1
  fi
done
exit $status
