#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/, or FUZZ_BUILD_DIR), runs each over its
# seed corpus in tests/fuzz/corpus/, then fuzzes each for a bounded time (FUZZ_SECONDS, default
# 15). A finding stops the script with the target's report; the inputs found meanwhile stay in a
# scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-15}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
targets=(client_messages file_transfer handshake settings encode web_request desktop)

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSMIREL_BUILD_FUZZ=ON -DTESSMIREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target tessmirel_fuzz_all -j "$jobs"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Runs one fuzzer invocation; on a finding prints its report and stops the script.
run() {
  local target="$1"; shift
  local status=0
  "$build/tests/fuzz/tessmirel_fuzz_$target" "$@" >"$scratch/$target.log" 2>&1 || status=$?
  grep -E '^#[0-9]+[[:space:]]+DONE' "$scratch/$target.log" | tail -n 1 || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$scratch/$target.log" >&2
    echo "fuzz: $target found a fault; the input is in $scratch" >&2
    trap - EXIT
    exit 1
  fi
}

for target in "${targets[@]}"; do
  corpus="tests/fuzz/corpus/$target"
  echo "fuzz: $target over its corpus, then for ${seconds} s"
  run "$target" -runs=0 "$corpus"
  mkdir -p "$scratch/$target"
  # New inputs go to the scratch folder; the seeds in the repository are only read.
  run "$target" -max_total_time="$seconds" -artifact_prefix="$scratch/" "$scratch/$target" "$corpus"
done
