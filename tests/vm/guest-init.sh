#!/bin/sh
# Second stage of the test guest, its PID 1: loads the display driver the boot names
# (tessmirel.gpu= on the kernel command line), uinput and the network, then starts the program
# as a device would run it and the agent the host's checks talk to. The agent says
# "TESSMIREL-VM READY" on the console once the frame buffer and the input devices are there.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /tmp
console=/dev/ttyS0
say() { echo "tessmirel-vm: $*" > "$console"; }

gpu=none
for word in $(cat /proc/cmdline); do
  case "$word" in tessmirel.gpu=*) gpu="${word#tessmirel.gpu=}" ;; esac
done
case "$gpu" in
  cirrus) modprobe cirrus ;;
  bochs) modprobe bochs ;;
  virtio) modprobe virtio-gpu ;;
  vesa) ;;  # built into the kernel; the mode comes from vga= on the command line
esac
modprobe evdev
modprobe uinput
modprobe virtio_net
tries=0
while [ ! -e /dev/fb0 ] && [ "$tries" -lt 200 ]; do sleep 0.1; tries=$((tries + 1)); done
say "gpu $gpu, $(cat /sys/class/graphics/fb0/name 2>/dev/null || echo 'no fb0')"
# The kernel's console draws its text and blinking cursor into the frame buffer; a device whose
# screen belongs to its program has none there, and the checks compare every pixel.
for vtcon in /sys/class/vtconsole/vtcon*; do
  grep -q "frame buffer" "$vtcon/name" 2>/dev/null && echo 0 > "$vtcon/bind"
done

busybox ip link set lo up
busybox ip link set eth0 up
busybox ip addr add 10.0.2.15/24 dev eth0

mkdir -p /tmp/home /tmp/files
LD_LIBRARY_PATH=/opt/tessmirel/lib /opt/tessmirel/tessmirel --screen fbdev --input uinput \
  --ui headless --home /tmp/home --files /tmp/files > /tmp/tessmirel.log 2>&1 &
server=$!

python3 /opt/tessmirel/guest-agent.py "$console" /tmp/tessmirel.log "$server"
say "agent ended"
cat /tmp/tessmirel.log > "$console"
busybox poweroff -f
