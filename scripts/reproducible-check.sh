#!/usr/bin/env bash
# Builds every download a second time and checks that it comes out byte for
# byte the same as the first: the Debian package, brindel.exe, the Windows zip
# and installer, and the board firmware. The second build runs in another
# folder on another file system, a tmpfs (a fresh clone of this commit, with
# any uncommitted changes; outside a git checkout, such as an unpacked source
# archive, a copy of the tree as it stands), at a later time, under another
# umask, locale and time zone, without ccache. On a difference, diffoscope shows where it lies.
# The first builds are the test command's own (build-package, build-windows,
# build), only brought up to date here: after the test command, nothing is
# left to build in them.
# Usage: scripts/reproducible-check.sh [--built]
#   --built  the first builds are up to date already (scripts/test.sh made
#            them, and may be running tests in them): only read them
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
scripts/deps.sh windows
source=$PWD
# A checkout of its own, not a tarball unpacked inside some other repository
# (the same test as scripts/source-date-epoch.sh, so both agree on the dates).
checkout=false
[[ "$(git rev-parse --show-toplevel 2>/dev/null)" == "$source" ]] &&
  git rev-parse --verify --quiet HEAD >/dev/null 2>&1 && checkout=true
version=$(sed -n 's/^project(Brindel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# Where each script leaves its artifacts, relative to the tree it builds.
artifacts=(
  "build-package/brindel_$version-1_$(dpkg --print-architecture).deb"
  build-windows/brindel.exe
  "build-windows/brindel-$version-win64.zip"
  "build-windows/brindel-$version-setup.exe"
  build/firmware/brindel-board.hex
)

# The first builds keep the test command's configuration (tests and all); the
# second builds only what ships. The firmware comes from the default build.
build_all() {
  scripts/package.sh >/dev/null
  scripts/windows.sh "$1"
  cmake --preset default >/dev/null
  cmake --build --preset default --target brindel_firmware
}

if [[ ${1:-} == --built ]]; then
  for artifact in "${artifacts[@]}"; do
    [[ -f $artifact ]] || { echo "reproducible check: no $artifact (built without --built?)" >&2; exit 1; }
  done
else
  echo "== first build (the test command's, brought up to date) =="
  build_all --no-tests
fi

# The second build sits on a tmpfs, the first where the tree is (ext4, say):
# whatever a file system puts into a package (a directory's size, the order a
# folder lists its files in) then differs between the two and shows. As root,
# a tmpfs of its own; otherwise /dev/shm, or /tmp where that is one.
scratch=$(mktemp -d /tmp/brindel-rebuild.XXXXXX)
mounted=false
cleanup() {
  if $mounted; then umount -l "$scratch"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
if [[ $(stat -f -c %T "$scratch") != tmpfs ]]; then
  if [[ $(id -u) -eq 0 ]] && mount -t tmpfs -o size=4g,mode=0700 brindel-rebuild "$scratch" 2>/dev/null; then
    mounted=true
  elif [[ -d /dev/shm && -w /dev/shm && $(stat -f -c %T /dev/shm) == tmpfs ]]; then
    rmdir "$scratch"
    scratch=$(mktemp -d /dev/shm/brindel-rebuild.XXXXXX)
  else
    echo "reproducible check: no tmpfs for the second build (not root, no /dev/shm)" >&2
    exit 1
  fi
fi
echo "first build on $(stat -f -c %T .), second on $(stat -f -c %T "$scratch")"
# Another folder, and a deeper one: a path that slips into a file shows.
rebuild=$scratch/second/copy/brindel
if $checkout; then
  git clone --quiet --shared --no-checkout "$source" "$rebuild"
  git -C "$rebuild" checkout --quiet --detach "$(git rev-parse HEAD)"
  if [[ -n "$(git status --porcelain)" ]]; then
    echo "note: uncommitted changes are copied into the second build"
    git diff HEAD --binary | (cd "$rebuild" && git apply --allow-empty --binary)
    git ls-files --others --exclude-standard -z | tar --null -T - -cf - | tar -C "$rebuild" -xf -
  fi
else
  # No commit to build again: the second build gets the tree as it stands,
  # without the first builds' folders, and both take their dates from the
  # changelog's top entry (scripts/source-date-epoch.sh).
  echo "note: not a git checkout; comparing two builds of the source tree as it stands"
  mkdir -p "$rebuild"
  find . \( -name .git -o -type d \( -name 'build*' -o -name __pycache__ -o -path ./Testing \) \) -prune \
    -o ! -name . -print0 | tar --null --no-recursion -T - -cf - | tar -C "$rebuild" -xf -
fi

echo "== second build in $rebuild =="
# What may differ between two honest builds. The time differs by itself.
locale=C.UTF-8
[[ "${LC_ALL:-${LANG:-}}" == "C.UTF-8" ]] && locale=C
mask=0002
[[ $(umask) == 0002 ]] && mask=0022
(
  cd "$rebuild"
  umask "$mask"
  export LC_ALL=$locale LANG=$locale TZ=Pacific/Auckland CCACHE_DISABLE=1
  unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER SOURCE_DATE_EPOCH
  build_all --packages
) >"$scratch/second-build.log" 2>&1 || {
  tail -n 40 "$scratch/second-build.log"
  echo "reproducible check: the second build failed" >&2
  exit 1
}

echo "== comparing =="
status=0
for artifact in "${artifacts[@]}"; do
  if cmp -s "$artifact" "$rebuild/$artifact"; then
    echo "same      $(sha256sum "$artifact" | cut -c1-16)  $artifact"
  else
    echo "DIFFERENT $artifact"
    diffoscope --no-progress "$artifact" "$rebuild/$artifact" | head -n 300 || true
    status=1
  fi
done
what="commit $(git rev-parse --short HEAD 2>/dev/null || true)"
$checkout || what="a source tree that is not a git checkout, two builds of it as it stands"
((status == 0)) && echo "reproducible check passed: ${#artifacts[@]} artifacts ($what)"
exit "$status"
