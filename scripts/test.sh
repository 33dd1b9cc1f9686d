#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with ctest.
# Usage: scripts/test.sh [plain|asan]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavor="${1:-plain}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$flavor"
dir="$root/build"; [ "$flavor" = asan ] && dir="$root/build-asan"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
cd "$dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600
