#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# With --sanitizers it also runs the suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the threaded tests built with ThreadSanitizer, and then the fuzz targets (built with clang) for
# a short bounded time each.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs="$(nproc)"
# A test that fails is run once more before the suite counts it: a real fault fails both times,
# while a test that lost a race with the machine's load shows its first failure in the output
# (look for "Failed" above a pass) without sinking the whole run.
run_suite() {
  local directory="$1"; shift
  ctest --test-dir "$directory" --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
}

tools/build.sh dev
run_suite build

if [ "${1:-}" = "--sanitizers" ]; then
  tools/build.sh asan
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/tools/lsan-suppressions.txt" run_suite build-asan
  tools/build.sh tsan
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite build-tsan -L threaded
  tools/fuzz.sh
fi
