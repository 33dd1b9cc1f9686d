#!/usr/bin/env bash
# Installs what is missing, builds the program alone (no tests, no benchmarks: scripts/test.sh
# builds those) and runs it with the given arguments. The sample project is written again first
# when it is missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
sample="$root/samples/sample.quarrend"
if [ -f "$sample" ]; then
  QUARREND_BUILD_TARGETS=quarrend "$root/scripts/build.sh" plain >/dev/null
else
  QUARREND_BUILD_TARGETS="quarrend make_sample_project" "$root/scripts/build.sh" plain >/dev/null
  "$root/build/make_sample_project" "$sample"
fi
exec "$root/build/quarrend" "$@"
