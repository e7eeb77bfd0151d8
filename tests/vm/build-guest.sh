#!/usr/bin/env bash
# Builds what the test guest boots, below DIR (the build tree's vm/ folder):
#   kernel/     Debian's own kernel, unpacked from its package (never installed on this machine)
#   initrd.gz   busybox and the modules that reach the root disk
#   root/       a minimal Debian root with python3-evdev, made once and kept
#   root.img    that root with the program, its libraries and the guest's scripts, as ext4
# The kernel and the root are kept between runs; the image is made again each time, as the
# program in it changes. Usage: build-guest.sh DIR PROGRAM. Exits 3 when something that has to
# come from Debian's archive cannot be had (the caller skips), 1 on any other failure.
# A third argument, the input tests' executable, is carried along so that the uinput backend's own
# tests run on the guest's kernel.
set -euo pipefail
dir="$1"
program="$2"
input_tests="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

unavailable() { echo "vm: $*" >&2; exit 3; }

# The kernel: the version linux-image-amd64 depends on, else the newest 6.1 one apt knows.
kernel_package() {
  local package
  package="$(apt-cache depends linux-image-amd64 2>/dev/null |
             awk '/Depends: linux-image-6\.1\.0-[0-9]+-amd64$/ {print $2; exit}')"
  if [ -z "$package" ]; then
    package="$(apt-cache search --names-only '^linux-image-6\.1\.0-[0-9]+-amd64$' 2>/dev/null |
               awk '{print $1}' | sort -V | tail -1)"
  fi
  echo "$package"
}
if [ ! -f "$dir/kernel/.complete" ]; then
  package="$(kernel_package)"
  if [ -z "$package" ]; then
    # A machine whose package lists were never fetched knows no kernel yet.
    apt-get -q update >/dev/null 2>&1 || true
    package="$(kernel_package)"
  fi
  [ -n "$package" ] || unavailable "no linux-image-6.1.0-*-amd64 package is known to apt"
  rm -rf "$dir/kernel" "$dir/download"
  mkdir -p "$dir/download"
  (cd "$dir/download" && apt-get -q -o APT::Sandbox::User=root download "$package" >/dev/null) ||
    unavailable "cannot download $package"
  dpkg-deb -x "$dir"/download/"$package"_*.deb "$dir/kernel"
  rm -rf "$dir/download"
  touch "$dir/kernel/.complete"
fi
version="$(ls "$dir/kernel/lib/modules" | head -1)"
[ -f "$dir/kernel/boot/vmlinuz-$version" ] || { echo "vm: no kernel image in $dir/kernel" >&2; exit 1; }
ln -sf "kernel/boot/vmlinuz-$version" "$dir/vmlinuz"

# Only the modules the guest loads, with their dependencies, and a modules.dep for them.
modules=(crc32c_generic virtio_pci virtio_blk ext4 virtio_net evdev uinput cirrus bochs virtio-gpu)
rm -rf "$dir/modules"
mkdir -p "$dir/modules/lib/modules/$version"
depmod -b "$dir/kernel" "$version"
for module in "${modules[@]}"; do
  modprobe -d "$dir/kernel" -S "$version" --show-depends "$module" | awk '$1 == "insmod" {print $2}'
done | sort -u | while read -r file; do
  relative="${file#"$dir/kernel/"}"
  mkdir -p "$dir/modules/$(dirname "$relative")"
  cp "$file" "$dir/modules/$relative"
done
cp "$dir/kernel/lib/modules/$version"/modules.{order,builtin,builtin.modinfo} \
  "$dir/modules/lib/modules/$version/" 2>/dev/null || true
depmod -b "$dir/modules" "$version"

# The initramfs: busybox, its init, the modules.
busybox=/bin/busybox  # busybox-static's: it runs with no library beside it
rm -rf "$dir/initramfs"
mkdir -p "$dir/initramfs"/{bin,dev,proc,sys,newroot}
cp "$busybox" "$dir/initramfs/bin/busybox"
cp "$here/initramfs-init" "$dir/initramfs/init"
cp -a "$dir/modules/lib" "$dir/initramfs/"
(cd "$dir/initramfs" && find . | cpio -o -H newc --quiet | gzip -1 > "$dir/initrd.gz")

# The root: minbase with kmod and python3-evdev, from the archive apt already uses.
if [ ! -f "$dir/root/.complete" ]; then
  mirror="$(apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Identifier: Packages' \
              2>/dev/null | awk '$2 == "bookworm" {print $1; exit}')"
  [ -n "$mirror" ] || unavailable "apt has no bookworm archive to build the guest's root from"
  rm -rf "$dir/root"
  debootstrap --variant=minbase --include=kmod,python3-evdev bookworm "$dir/root" "$mirror" \
    > "$dir/debootstrap.log" 2>&1 || unavailable "debootstrap failed (see $dir/debootstrap.log)"
  rm -rf "$dir/root/var/cache/apt/archives/"*.deb
  touch "$dir/root/.complete"
fi

# The program and every library it needs that is not the C library's own (the root's glibc is
# the same release's, and two glibcs cannot be mixed in one process).
root="$dir/root"
rm -rf "$root/opt/tessmirel" "$root/lib/modules"
mkdir -p "$root/opt/tessmirel/lib"
cp "$program" "$root/opt/tessmirel/tessmirel"
executables=("$program")
if [ -n "$input_tests" ]; then
  cp "$input_tests" "$root/opt/tessmirel/tessmirel_input_tests"
  executables+=("$input_tests")
fi
ldd "${executables[@]}" | awk '/=> \// {print $3}' | sort -u | while read -r library; do
  case "$(basename "$library")" in
    libc.so.*|libm.so.*|libpthread.so.*|libdl.so.*|librt.so.*|ld-linux*) continue ;;
  esac
  cp -L "$library" "$root/opt/tessmirel/lib/"
done
cp "$here/guest-agent.py" "$root/opt/tessmirel/"
cp "$here/guest-init.sh" "$root/sbin/tessmirel-guest-init"
chmod +x "$root/sbin/tessmirel-guest-init"
cp "$busybox" "$root/bin/busybox"
cp -a "$dir/modules/lib/modules" "$root/lib/"

size_mb=$(( $(du -sm "$root" | cut -f1) + 128 ))
rm -f "$dir/root.img"
mkfs.ext4 -q -F -L tessmirel-vm -d "$root" "$dir/root.img" "${size_mb}M"
echo "vm: guest ready in $dir (kernel $version, root image ${size_mb} MiB)"
