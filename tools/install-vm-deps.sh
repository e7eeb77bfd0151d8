#!/usr/bin/env bash
# Installs the Debian packages the device test in a virtual machine needs (tools/vm-test.sh): the
# emulator, the tools that build the guest's root and its initramfs from Debian's own packages.
set -euo pipefail

packages=(
  qemu-system-x86
  debootstrap
  busybox-static
  e2fsprogs
  cpio
  kmod
)

# shellcheck source=tools/lib-packages.sh
source "$(dirname "$0")/lib-packages.sh"
install_missing_packages "${packages[@]}"
