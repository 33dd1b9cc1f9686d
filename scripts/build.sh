#!/usr/bin/env bash
# Configures and builds one build folder. Usage: scripts/build.sh [plain|asan] [extra cmake args]
# plain: build/ (RelWithDebInfo, assertions kept on); asan: build-asan/ (the same, with the
# program's code under ASan + UBSan: its tests' objects are the plain build's, from the cache).
# The plain build keeps line tables only (-g1): enough for backtraces and profiles, and full debug
# information nearly doubled the time to compile a test file.
# QUARREND_BUILD_TARGETS (space-separated) builds only those targets and what they need;
# QUARREND_BUILD_JOBS caps the parallel compiles (every core by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavor="${1:-plain}"; shift || true
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# The plain, sanitizer and fuzz builds together outgrow ccache's default 5 GB, and an evicted
# sanitizer build costs a CI run ten minutes.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
case "$flavor" in
  plain) dir="$root/build"; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1") ;;
  asan)  dir="$root/build-asan"; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1"
                                      -DQUARREND_SANITIZE=ON) ;;
  *) echo "unknown flavor: $flavor" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
targets=()
for t in ${QUARREND_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" --parallel "${QUARREND_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
