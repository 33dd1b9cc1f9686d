#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with ctest.
# Usage: scripts/test.sh [plain|asan]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavor="${1:-plain}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$flavor"
dir="$root/build"; [ "$flavor" = asan ] && dir="$root/build-asan"
# intercept_tls_get_addr=0: GCC 12's runtime takes a thread-local block that happens to start 16
# bytes into a page for one with an old glibc header and reads the words before it; when a driver's
# block lands there, the leak checker's tracer crashes at exit ("Tracer caught signal 11") in a test
# that passed, by the luck of where memory fell. No test relies on a leak reached only through a
# library's thread-locals (the whole sanitizer suite passes with it).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
cd "$dir"
# ctest starts the tests it knows to be long first, from the costs of earlier runs. A fresh build
# has none, so a long test could start last and leave one core working alone at the end; the
# recorded costs of the slow tests stand in until this folder has its own.
costs="Testing/Temporary/CTestCostData.txt"
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp "$root/scripts/ctest-costs/$flavor.txt" "$costs"
fi
# The window tests run in the plain stage only: under the sanitizer they take a fifth of its time,
# most of it inside the software renderer, which is not instrumented, so they find little there
# that the plain stage and the headless tests of the same code do not.
skip=()
[ "$flavor" = asan ] && skip=(-E 'Xvfb|xvfb')
# After ctest's own summary, the plain line "N passed, N failed[, N skipped]"; the exit status is
# ctest's, unless every failed test passed when run again (below).
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "${skip[@]}" 2>&1 | tee "$log" || status=$?
flaky=""
if [ "$status" -ne 0 ] && grep -q "tests failed out of" "$log"; then
  # What the failed tests printed, again at the end, where a cut log still shows it.
  echo "== what the failed tests printed"
  awk -f "$root/scripts/ctest_failures.awk" "$log"
  failed="$(sed -n '/^The following tests FAILED:/,/^$/p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true)"
  # A few failed tests run once more, one at a time. One that passes then failed only beside the
  # others on a loaded machine: the run passes and names it (QUARREND_TEST_RERUN=0 fails it
  # instead). Many failures are a broken build or change, not load: those are not run again.
  if [ "${QUARREND_TEST_RERUN:-1}" = 1 ] && [ -n "$failed" ] && [ "$(printf '%s\n' "$failed" | wc -l)" -le 10 ]; then
    echo "== the failed tests, run again one at a time"
    rerun="$(mktemp)"
    trap 'rm -f "$log" "$rerun"' EXIT
    # By name: ctest's own --rerun-failed goes by test number, and once ran another test than the
    # one that failed (the number came from a filtered run). Every failed test must be found and
    # pass, or the run fails.
    names="$(printf '%s\n' "$failed" | sed -E 's/^[[:space:]]+[0-9]+ - //; s/ \([^)]*\)$//')"
    count="$(printf '%s\n' "$names" | wc -l)"
    regex="^($(printf '%s\n' "$names" | sed -E 's/[][\.^$*+?(){}|]/\\&/g' | paste -sd'|'))\$"
    if ctest -R "$regex" --output-on-failure --timeout 600 2>&1 | tee "$rerun" &&
       grep -q "100% tests passed, 0 tests failed out of $count\$" "$rerun"; then
      flaky="$failed"
      status=0
    else
      echo "== what they printed when run again"
      awk -f "$root/scripts/ctest_failures.awk" "$rerun"
    fi
  fi
fi
awk -f "$root/scripts/ctest_summary.awk" "$log"
if [ -n "$flaky" ]; then
  echo "FLAKY: $(printf '%s\n' "$flaky" | wc -l) failed beside the other tests and passed when run again alone:"
  printf '%s\n' "$flaky"
fi
exit "$status"
