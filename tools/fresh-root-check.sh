#!/usr/bin/env bash
# Tries the README's two commands as a newcomer would, on a pristine Debian 12 root: a minimal
# debootstrap root (made in ROOT when it is missing), a clean clone of this repository's HEAD,
# then tools/run-server.sh (timed until the server listens, then stopped) and, unless
# --run-only, tools/test.sh. Also prints apt's footprint of the packages built in build/ beside
# x11vnc and TigerVNC's scraping server. Not run by CI: it needs root, the network and about
# 2 GB. The server listens on 127.0.0.1 only, on port 5900 + 47.
#
#   sudo tools/fresh-root-check.sh [--run-only] [ROOT]
#
# JOBS (default 6) bounds the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
run_only=0
if [ "${1:-}" = --run-only ]; then run_only=1; shift; fi
root="${1:-/tmp/tessmirel-fresh-root}"
jobs="${JOBS:-6}"
repository="$PWD"

[ "$(id -u)" -eq 0 ] || { echo "fresh-root-check: run it as root" >&2; exit 2; }
if [ ! -x "$root/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi

mounted=()
cleanup() {
  local point
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[$i]}" || true; done
}
trap cleanup EXIT
for point in proc sys dev dev/pts; do
  mkdir -p "$root/$point"
  mount --bind "/$point" "$root/$point"
  mounted+=("$root/$point")
done

# nproc, which the scripts use for their parallel jobs, follows OMP_NUM_THREADS.
environment=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
             OMP_NUM_THREADS="$jobs" DEBIAN_FRONTEND=noninteractive)
in_root() { chroot "$root" "${environment[@]}" "$@"; }

in_root apt-get update >/dev/null
echo "== footprints on the minimal root (apt's summary, --no-install-recommends)"
for packages in "tessmirel" "tessmirel tessmirel-panel" "x11vnc" "tigervnc-scraping-server"; do
  arguments=()
  for package in $packages; do
    case "$package" in
      tessmirel*) deb=$(ls build/"${package}"_*.deb 2>/dev/null | head -n 1 || true)
                  [ -n "$deb" ] || { echo "$package: no package in build/ (cpack -G DEB)"; continue 2; }
                  cp "$deb" "$root/tmp/" && arguments+=("./tmp/$(basename "$deb")") ;;
      *) arguments+=("$package") ;;
    esac
  done
  summary=$(in_root apt-get install --no-install-recommends --assume-no "${arguments[@]}" 2>&1 |
            grep -E "newly installed|disk space" | tr '\n' ' ' || true)
  echo "$packages: $summary"
done

echo "== a clean clone"
in_root apt-get install -y --no-install-recommends git ca-certificates >/dev/null
rm -rf "$root/root/tessmirel"
git clone -q "$repository" "$root/root/tessmirel"

echo "== tools/run-server.sh, timed until it listens"
# The home is demo/home, whose settings file does not exist yet: port 5900 + Display 0. A
# settings file with Display 47 keeps it off a port another server may hold.
mkdir -p "$root/root/tessmirel/demo/home"
printf '[Tessmirel]\nDisplay =47\nEncoding =Hextile\nSecurity =None\nPassword =\nFrequency =100\nName =Fresh\nLogging =0\nSilent =1\nIcon =0\nAutostart =0\nViewerIP =\nViewerPort =5500\nRepeaterId =0\n' \
  >"$root/root/tessmirel/demo/home/Tessmirel.ini"
log="$root/root/run-server.log"
start=$(date +%s)
# Every step execs the next, down to run-server.sh's exec of the program: $! ends as the
# server's own process, in a session of its own.
setsid chroot "$root" "${environment[@]}" sh -c 'cd /root/tessmirel && exec tools/run-server.sh \
  --screen virtual --input virtual --ui auto --listen 127.0.0.1' >"$log" 2>&1 &
server=$!
listening=0
for _ in $(seq 1 3600); do
  if grep -q "listening on 127.0.0.1 port 5947" "$log"; then listening=1; break; fi
  kill -0 "$server" 2>/dev/null || break
  sleep 1
done
echo "run-server: $( [ $listening = 1 ] && echo "serving after $(( $(date +%s) - start )) s" || echo "did not serve")"
kill -TERM "$server" 2>/dev/null || true
wait "$server" || true
tail -n 5 "$log"
[ $listening = 1 ] || exit 1
[ $run_only = 1 ] && exit 0

echo "== tools/test.sh"
start=$(date +%s)
status=0
in_root sh -c 'cd /root/tessmirel && tools/test.sh' >"$root/root/test.log" 2>&1 || status=$?
echo "test.sh: status $status after $(( $(date +%s) - start )) s"
grep -E "tests passed|tests failed" "$root/root/test.log" | tail -n 2
grep -A 20 "The following tests FAILED" "$root/root/test.log" || true
exit $status
