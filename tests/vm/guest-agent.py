#!/usr/bin/env python3
"""The test guest's agent: the host's checks draw into /dev/fb0, flip its pages and read what the
program's uinput devices sent, through one TCP connection (port 7000, forwarded by the emulator
to the host's loopback only). One command per line, one answer line each:

  info                   the frame buffer's report: name=value pairs
  write OFFSET LENGTH    LENGTH raw bytes follow the line; written at OFFSET of /dev/fb0
  pan YOFFSET            FBIOPAN_DISPLAY to that row of the virtual screen
  axes                   the pointer's declared ABS_X and ABS_Y ranges
  events                 every key, absolute and relative event the two devices sent since the
                         last "events", as type:code:value words
  log                    the program's standard error so far, on one line
  selftest FILTER        runs the input tests carried into the guest with that gtest filter:
                         "status=N" and their output, on one line
"""
import fcntl
import os
import select
import socket
import struct
import subprocess
import sys
import threading
import time

import evdev

FBIOGET_VSCREENINFO = 0x4600
FBIOGET_FSCREENINFO = 0x4602
FBIOPAN_DISPLAY = 0x4606
VAR_SIZE = 160
FIX_SIZE = 80

console_path, server_log, server_pid = sys.argv[1], sys.argv[2], int(sys.argv[3])


def say(text):
    with open(console_path, "w") as console:
        console.write("tessmirel-vm: " + text + "\n")


def read_var(fb):
    return bytearray(fcntl.ioctl(fb, FBIOGET_VSCREENINFO, bytes(VAR_SIZE)))


def info(fb):
    var = read_var(fb)
    fix = fcntl.ioctl(fb, FBIOGET_FSCREENINFO, bytes(FIX_SIZE))
    words = struct.unpack_from("<8I12I", var, 0)
    names = ["xres", "yres", "xres_virtual", "yres_virtual", "xoffset", "yoffset",
             "bits_per_pixel", "grayscale", "red_offset", "red_length", "red_msb",
             "green_offset", "green_length", "green_msb", "blue_offset", "blue_length",
             "blue_msb", "transp_offset", "transp_length", "transp_msb"]
    pairs = dict(zip(names, words))
    pairs["smem_len"] = struct.unpack_from("<I", fix, 24)[0]
    pairs["ypanstep"] = struct.unpack_from("<H", fix, 42)[0]
    pairs["line_length"] = struct.unpack_from("<I", fix, 48)[0]
    driver = fix[:16].split(b"\0")[0].decode(errors="replace").replace(" ", "_")
    return "id=" + driver + " " + " ".join("%s=%d" % item for item in pairs.items())


def server_listens():
    """Whether a socket listens on TCP port 5900 (the program's RFB port), from /proc/net/tcp."""
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[1].endswith(":170C") and fields[3] == "0A":
                return True
    return False


def find_devices(deadline):
    while time.time() < deadline:
        found = {}
        for path in evdev.list_devices():
            device = evdev.InputDevice(path)
            if device.name in ("Tessmirel keyboard", "Tessmirel pointer"):
                found[device.name] = device
            else:
                device.close()
        if len(found) == 2:
            return found["Tessmirel keyboard"], found["Tessmirel pointer"]
        for device in found.values():
            device.close()
        time.sleep(0.2)
    return None, None


events_lock = threading.Lock()  # guards events
events = []


def read_events(devices):
    by_fd = {device.fd: device for device in devices}
    while True:
        ready, _, _ = select.select(list(by_fd), [], [])
        for fd in ready:
            for event in by_fd[fd].read():
                if event.type in (evdev.ecodes.EV_KEY, evdev.ecodes.EV_ABS, evdev.ecodes.EV_REL):
                    with events_lock:
                        events.append("%d:%d:%d" % (event.type, event.code, event.value))


def read_exact(connection, length):
    data = bytearray()
    while len(data) < length:
        chunk = connection.recv(min(1 << 20, length - len(data)))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return bytes(data)


def serve(connection, fb, pointer):
    reader = connection.makefile("rb")
    while True:
        line = reader.readline()
        if not line:
            return
        words = line.decode().split()
        if not words:
            continue
        command = words[0]
        try:
            if command == "info":
                answer = info(fb)
            elif command == "write":
                offset, length = int(words[1]), int(words[2])
                data = reader.read(length)
                if len(data) != length:
                    return
                written = os.pwrite(fb, data, offset)
                answer = "ok %d" % written
            elif command == "pan":
                var = read_var(fb)
                struct.pack_into("<I", var, 16, 0)
                struct.pack_into("<I", var, 20, int(words[1]))
                fcntl.ioctl(fb, FBIOPAN_DISPLAY, bytes(var))
                answer = "ok"
            elif command == "axes":
                x = pointer.absinfo(evdev.ecodes.ABS_X)
                y = pointer.absinfo(evdev.ecodes.ABS_Y)
                answer = "%d %d %d %d" % (x.min, x.max, y.min, y.max)
            elif command == "events":
                with events_lock:
                    answer = " ".join(events)
                    events.clear()
                answer = answer or "none"
            elif command == "selftest":
                tests = "/opt/tessmirel/tessmirel_input_tests"
                if not os.path.exists(tests):
                    answer = "status=missing"
                else:
                    run = subprocess.run(
                        [tests, "--gtest_filter=" + words[1], "--gtest_color=no"],
                        env=dict(os.environ, LD_LIBRARY_PATH="/opt/tessmirel/lib"),
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
                    output = run.stdout.decode(errors="replace").replace("\n", " | ")
                    answer = "status=%d %s" % (run.returncode, output)
            elif command == "log":
                with open(server_log, errors="replace") as log:
                    answer = log.read().replace("\n", " | ")
            else:
                answer = "error unknown command"
        except OSError as error:
            answer = "error " + str(error).replace("\n", " ")
        connection.sendall((answer + "\n").encode())


def main():
    fb = os.open("/dev/fb0", os.O_RDWR)
    keyboard, pointer = find_devices(time.time() + 120)
    if keyboard is None:
        say("FAILED: the program's input devices did not appear")
        with open(server_log, errors="replace") as log:
            say(log.read())
        return
    deadline = time.time() + 120
    while not server_listens() and time.time() < deadline:
        time.sleep(0.1)
    if not server_listens():
        say("FAILED: the program does not listen on port 5900")
        with open(server_log, errors="replace") as log:
            say(log.read())
        return
    threading.Thread(target=read_events, args=([keyboard, pointer],), daemon=True).start()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", 7000))
    listener.listen(4)
    say("frame buffer " + info(fb))
    say("TESSMIREL-VM READY")
    while True:
        connection, _ = listener.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            serve(connection, fb, pointer)
        except (ConnectionError, OSError):
            pass
        connection.close()


main()
