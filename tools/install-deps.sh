#!/usr/bin/env bash
# Installs the Debian packages Tessmirel builds and tests with, if any are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  zlib1g-dev libsodium-dev
  qt6-base-dev
  libx11-dev libxext-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libvncserver-dev libboost-dev
  xvfb xauth x11-utils x11-xserver-utils xclip xdotool tigervnc-viewer trayer
  novnc chromium
  clang libclang-rt-14-dev
)

# shellcheck source=tools/lib-packages.sh
source "$(dirname "$0")/lib-packages.sh"
install_missing_packages "${packages[@]}"
