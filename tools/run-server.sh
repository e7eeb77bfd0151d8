#!/usr/bin/env bash
# Installs what is missing, builds, and runs the server. Extra arguments go to tessmirel.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh dev
home="${TESSMIREL_HOME:-$PWD/demo/home}"
files="${TESSMIREL_FILES:-$PWD/demo/files}"
mkdir -p "$home" "$files"
exec build/tessmirel --home "$home" --files "$files" "$@"
