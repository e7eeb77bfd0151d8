#!/usr/bin/env bash
# Installs the Debian packages that only the benchmarks use (peers to measure beside), if any are
# missing. The build and the test suite do not need them: tools/install-deps.sh covers those.
set -euo pipefail

packages=(
  x11vnc
  tigervnc-scraping-server
  wayvnc
  xterm
  xdotool
)

# shellcheck source=tools/lib-packages.sh
source "$(dirname "$0")/lib-packages.sh"
install_missing_packages "${packages[@]}"
