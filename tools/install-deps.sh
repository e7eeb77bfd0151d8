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
  xvfb xauth x11-utils xdotool tigervnc-viewer trayer
  novnc chromium
  clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

run_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
echo "Installing: ${missing[*]}"
run_as_root apt-get update
run_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
