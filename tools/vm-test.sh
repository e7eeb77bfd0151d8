#!/usr/bin/env bash
# The device test: boots Debian's own kernel in QEMU (software CPU, no KVM) once per frame
# buffer driver and depth below, runs the program in the guest as a device runs it
# (--screen fbdev --input uinput --ui headless) and checks it from the host with viewers
# (build/tests/vm/tessmirel_vm_checks). Prints one "vm-test: skipped: ..." line and succeeds when
# QEMU, the kernel or the guest's root cannot be had here; fails when a check fails.
# Usage: tools/vm-test.sh [BUILD_DIR] (default build). The kernel and the guest's root are kept in
# BUILD_DIR/vm between runs.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
vm="$build/vm"

skip() { echo "vm-test: skipped: $*"; exit 0; }

[ "${TESSMIREL_VM_TEST:-1}" = 0 ] && skip "TESSMIREL_VM_TEST=0"

if ! tools/install-vm-deps.sh > /tmp/tessmirel-vm-deps.$$.log 2>&1; then
  tail -5 /tmp/tessmirel-vm-deps.$$.log
  rm -f /tmp/tessmirel-vm-deps.$$.log
  skip "the emulator's packages cannot be installed"
fi
rm -f /tmp/tessmirel-vm-deps.$$.log
command -v qemu-system-x86_64 >/dev/null || skip "no qemu-system-x86_64"
# The emulator must start with its software CPU here; a machine with no CPU, paused, stays up
# until the bound ends it (status 124) when it does.
probe_status=0
probe="$(timeout 3 qemu-system-x86_64 -accel tcg -machine none -nodefaults -display none \
           -serial none -monitor none -S 2>&1)" || probe_status=$?
[ "$probe_status" -eq 124 ] ||
  skip "QEMU cannot run here: $(echo "$probe" | grep -v 'terminating on signal' | head -1)"
[ -x "$build/tessmirel" ] || { echo "vm-test: no $build/tessmirel: build first" >&2; exit 1; }
checks="$build/tests/vm/tessmirel_vm_checks"
[ -x "$checks" ] || { echo "vm-test: no $checks: build first" >&2; exit 1; }

started=$SECONDS
bash tests/vm/build-guest.sh "$vm" "$build/tessmirel" "$build/tests/input/tessmirel_input_tests"
case $? in
  0) ;;
  3) skip "the guest cannot be built here (see above)" ;;
  *) echo "vm-test: building the guest failed" >&2; exit 1 ;;
esac
echo "vm-test: guest built in $((SECONDS - started)) s"

# A TCP port on the host's loopback that is free now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

qemu_pid=""
stop_guest() {
  if [ -n "$qemu_pid" ]; then
    kill "$qemu_pid" 2>/dev/null
    wait "$qemu_pid" 2>/dev/null
    qemu_pid=""
  fi
}
trap stop_guest EXIT

# TESSMIREL_VM_ONLY=NAME boots that one only (a developer's rerun of one driver and depth).
only="${TESSMIREL_VM_ONLY:-}"
passed=0

# One boot: NAME, the checks' flags ("input", "flip"), the QEMU display arguments, then "--" and
# the kernel's display arguments.
failed=()
boot() {
  local name="$1" flags="$2"; shift 2
  [ -z "$only" ] || [ "$only" = "$name" ] || return 0
  local display=() kernel=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do display+=("$1"); shift; done
  shift
  kernel=("$@")
  local serial="$vm/serial-$name.log" boot_started=$SECONDS
  local rfb_port agent_port
  rfb_port="$(free_port)"
  agent_port="$(free_port)"
  rm -f "$serial"
  qemu-system-x86_64 -accel tcg,thread=multi -smp 2 -m 768 -display none -monitor none \
    -serial "file:$serial" -no-reboot "${display[@]}" \
    -kernel "$vm/vmlinuz" -initrd "$vm/initrd.gz" \
    -append "console=ttyS0 quiet panic=-1 ${kernel[*]}" \
    -drive "file=$vm/root.img,if=virtio,format=raw,snapshot=on" \
    -netdev "user,id=net0,restrict=on,hostfwd=tcp:127.0.0.1:$rfb_port-:5900,hostfwd=tcp:127.0.0.1:$agent_port-:7000" \
    -device virtio-net-pci,netdev=net0 &
  qemu_pid=$!
  # Ready when the agent says so; a bounded wait, as an emulated boot on a loaded machine can
  # take minutes.
  local waited=0
  until grep -q "TESSMIREL-VM READY" "$serial" 2>/dev/null; do
    if ! kill -0 "$qemu_pid" 2>/dev/null || grep -q "FAILED\|Kernel panic" "$serial" 2>/dev/null ||
       [ "$waited" -ge 300 ]; then
      echo "vm-test: $name: the guest did not get ready; its console:"
      cat "$serial" 2>/dev/null
      stop_guest
      failed+=("$name")
      return
    fi
    sleep 1
    waited=$((waited + 1))
  done
  local ready=$((SECONDS - boot_started))
  # A boot's checks take seconds; one whose frames never match is given up after five minutes,
  # so that a fault costs minutes, not the whole run.
  local input=0 flip=0
  case " $flags " in *" input "*) input=1 ;; esac
  case " $flags " in *" flip "*) flip=1 ;; esac
  if TESSMIREL_VM_RFB_PORT=$rfb_port TESSMIREL_VM_AGENT_PORT=$agent_port TESSMIREL_VM_INPUT=$input \
       TESSMIREL_VM_FLIP=$flip timeout 300 "$checks" --gtest_color=no > "$vm/checks-$name.log" 2>&1; then
    echo "vm-test: $name: passed (ready after $ready s, $((SECONDS - boot_started)) s in all;" \
         "$(grep -m1 '^guest frame buffer' "$vm/checks-$name.log" | sed 's/^guest frame buffer: //'))"
    passed=$((passed + 1))
  else
    echo "vm-test: $name: FAILED (ready after $ready s); the checks said:"
    cat "$vm/checks-$name.log"
    echo "vm-test: $name: the guest's console:"
    cat "$serial"
    failed+=("$name")
  fi
  stop_guest
}

# The matrix: every depth of every driver the guest offers, eight boots of about 15 s each (two
# minutes on two cores); the input checks on two screen sizes, and the page flips where the
# driver's emulation is given room for a second page.
boot cirrus-16 "input" -vga cirrus -- video=VGA-1:800x600-16 tessmirel.gpu=cirrus
boot cirrus-24 "" -vga cirrus -- video=VGA-1:800x600-24 tessmirel.gpu=cirrus
boot cirrus-32 "" -vga cirrus -- video=VGA-1:800x600-32 tessmirel.gpu=cirrus
boot vesa-16 "" -vga std -- vga=0x314 tessmirel.gpu=vesa
boot vesa-24 "" -vga std -- vga=0x315 tessmirel.gpu=vesa
boot vesa-32 "" -vga std -- vga=0x343 tessmirel.gpu=vesa
boot bochs-32 "input flip" -vga std -- drm_kms_helper.drm_fbdev_overalloc=200 tessmirel.gpu=bochs
boot virtio-32 "flip" -vga none -device virtio-gpu-pci -- drm_kms_helper.drm_fbdev_overalloc=200 \
  tessmirel.gpu=virtio

echo "vm-test: $((SECONDS - started)) s in all"
echo "vm-test: $passed passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "vm-test: FAILED: ${failed[*]}"
  exit 1
fi
