#!/usr/bin/env bash
# Configures and builds one flavour: "dev" (build/), "asan" (build-asan/) or "tsan" (build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
jobs="$(nproc)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
