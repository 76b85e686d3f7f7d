#!/usr/bin/env bash
# Installs the Debian package into a bare Debian 12 root (debootstrap
# minbase, as ../shared/fresh-debian.sh makes it) with apt-get, as a new
# user would, starts the window there on a virtual display and checks every
# text it shows against its box (ui_text_fit_tests, run inside the root with
# the fonts the install brought). Then it takes fonts-liberation away again
# and checks once more: the window a machine without its font gets.
# Screenshots of the running window (press RUN with --demo, so a status text
# shows) go to $FRESH_SHOTS (default build-fresh-install/).
#
# Needs root, debootstrap, Xvfb, xdotool and ImageMagick's import on this
# machine, and Debian's archive for apt-get in the root; without them it says
# what is missing and exits 77 (skipped). FRESH_ROOT=DIR keeps the bare root
# between runs (default /tmp/fresh-debian-base, shared with fresh-debian.sh);
# each run works on a copy.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD
shots=${FRESH_SHOTS:-$project/build-fresh-install}

skip() { echo "fresh-install-check: SKIPPED: $*" >&2; exit 77; }
fail() { echo "fresh-install-check: FAILED: $*" >&2; exit 1; }

[[ $(id -u) == 0 ]] || skip "needs root (chroot and mounts)"
for tool in debootstrap Xvfb xdotool import; do
  command -v "$tool" >/dev/null || skip "no $tool here (apt-get install debootstrap xvfb xdotool imagemagick)"
done

echo "== the package and the text-fit tests, built here =="
deb=$(scripts/package.sh)
cmake --preset default >/dev/null
cmake --build --preset default --target ui_text_fit_tests -j"${PACKAGE_JOBS:-4}" >/dev/null
tests=$project/build/tests/ui_text_fit_tests
echo "$deb"

echo "== a bare Debian 12 root =="
base=${FRESH_ROOT:-/tmp/fresh-debian-base}
if [[ ! -x $base/bin/bash ]]; then
  mirror=$(sed -n 's/^URIs: //p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  [[ -n $mirror ]] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  debootstrap --variant=minbase bookworm "$base" "${mirror:-http://deb.debian.org/debian}" >/dev/null ||
    skip "debootstrap could not make a Debian 12 root (no network to Debian's archive?)"
  cp /etc/apt/sources.list.d/debian.sources "$base/etc/apt/sources.list.d/" 2>/dev/null || true
fi
root=$(mktemp -d /tmp/fresh-install.XXXX)
display=
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  umount -l "$root/tmp/.X11-unix" "$root/tmp" "$root/dev/pts" "$root/dev" "$root/proc" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
cp -a "$base/." "$root/"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs tmpfs "$root/tmp"
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    XDG_RUNTIME_DIR=/tmp/runtime-root DISPLAY=":$display" "$@"
}

echo "== apt-get install ./$(basename "$deb") =="
cp "$deb" "$tests" "$root/root/"
in_root apt-get update -qq || skip "apt-get update failed in the root (no network to Debian's archive?)"
in_root bash -c "cd /root && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./$(basename "$deb")" >/dev/null ||
  fail "apt-get install ./$(basename "$deb") failed"
in_root dpkg -s fonts-liberation >/dev/null || fail "installing the package did not bring fonts-liberation"

# A display of our own, its socket seen inside the root.
for n in $(seq 90 120); do [[ -e /tmp/.X11-unix/X$n ]] || { display=$n; break; }; done
[[ -n $display ]] || skip "no free X display number"
Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mkdir -p "$shots"

# One pass: the fonts the root has, the window running (a screenshot after
# RUN), and the text-fit tests against those fonts.
check() {
  local name=$1
  echo "== $name: fonts in the root =="
  in_root bash -c 'ls /usr/share/fonts/truetype/*/' | tr '\n' ' '
  echo
  in_root mkdir -p /tmp/runtime-root
  in_root chmod 700 /tmp/runtime-root
  in_root brindel --demo >"$shots/$name.log" 2>&1 &
  local program=$!
  local window=
  for _ in $(seq 100); do
    window=$(DISPLAY=":$display" xdotool search --onlyvisible --name '^Brindel' 2>/dev/null | head -1) &&
      [[ -n $window ]] && break
    sleep 0.1
  done
  [[ -n $window ]] || fail "$name: the window did not open ($(cat "$shots/$name.log"))"
  # A click on RUN (the middle of its button in the window, ui/qt's layout):
  # after a few answers the status line says the board responds.
  sleep 0.5
  DISPLAY=":$display" xdotool mousemove --window "$window" 452 192 click 1
  sleep 1.5
  DISPLAY=":$display" import -window root "$shots/$name.png"
  echo "screenshot: $shots/$name.png"
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  echo "== $name: every text against its box =="
  in_root /root/ui_text_fit_tests --gtest_brief=1 || fail "$name: words cut or rewrapped (above)"
}

check with-liberation
# A machine without the window's face (the font removed by hand, or an older
# package): DejaVu alone, as debootstrap's root had it.
in_root dpkg --force-depends -r fonts-liberation >/dev/null 2>&1
check dejavu-only
echo "fresh install check passed"
