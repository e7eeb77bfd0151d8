#!/usr/bin/env bash
# Installs what building and running the program needs, builds the program alone (its control
# panel too, where Qt is there; no tests, no benchmarks), and runs the server. Extra arguments go
# to tessmirel.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-run-deps.sh
# A build tree made here has the tests and benchmarks switched off, so that configuring it asks
# for nothing the run does not need; tools/build.sh switches them on for the test command.
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset dev -DTESSMIREL_BUILD_TESTS=OFF -DTESSMIREL_BUILD_BENCH=OFF >/dev/null
fi
cmake --build --preset dev --target tessmirel_program -j "$(nproc)"
home="${TESSMIREL_HOME:-$PWD/demo/home}"
files="${TESSMIREL_FILES:-$PWD/demo/files}"
mkdir -p "$home" "$files"
exec build/tessmirel --home "$home" --files "$files" "$@"
