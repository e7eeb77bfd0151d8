#!/usr/bin/env bash
# Configures and builds one flavour: "dev" (build/), "asan" (build-asan/) or "tsan" (build-tsan/),
# with the tests (and, for dev, the benchmarks), also in a tree that tools/run-server.sh made
# without them.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
jobs="$(nproc)"
options=(-DTESSMIREL_BUILD_TESTS=ON)
[ "$preset" = dev ] && options+=(-DTESSMIREL_BUILD_BENCH=ON)
cmake --preset "$preset" "${options[@]}" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
