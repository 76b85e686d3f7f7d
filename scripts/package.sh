#!/usr/bin/env bash
# Builds the Debian package in build-package/: the two programs only (no
# tests), with Debian's compiler and linker flags from dpkg-buildflags,
# stripped, Depends worked out by dpkg-shlibdeps, and its SHA256SUMS beside
# it. The build's progress goes to standard error; standard output gets the
# package's path alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package >&2
# CPack's .deb takes the modes of its members (debian-binary, control.tar.gz,
# data.tar.gz) from the umask: build under 022, as dpkg-buildpackage does.
umask 0022
jobs=${PACKAGE_JOBS:-$(nproc)}
build=build-package

# The flags a Debian build uses (optimisation, all the hardening including
# bind-now), given to CMake on every configure so a change reaches the cache.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Every date in the package (manual pages, file times) is the last commit's,
# so the same source gives the same package (scripts/reproducible-check.sh).
SOURCE_DATE_EPOCH=$(scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH
# Nothing rebuilds a file when only that date moves (Qt's resource compiler
# stamps it in, help2man too): a build made under another date starts afresh.
if [[ "$(cat "$build/source-date-epoch" 2>/dev/null)" != "$SOURCE_DATE_EPOCH" ]]; then
  rm -rf "$build"
  mkdir -p "$build"
  echo "$SOURCE_DATE_EPOCH" >"$build/source-date-epoch"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DBRINDEL_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j"$jobs" >&2
rm -f "$build"/brindel_*.deb "$build"/SHA256SUMS
(cd "$build" && cpack -G DEB >&2)
# CPack counts each directory at the size its file system gives it (4 KiB on
# ext4, a few bytes on tmpfs): count from the package's members instead.
for deb in "$build"/brindel_*.deb; do
  echo "Installed-Size: $(python3 cmake/debian/installed_size.py "$deb") KiB" >&2
done
# The sum a user checks a download against (sha256sum -c SHA256SUMS).
(cd "$build" && sha256sum brindel_*.deb >SHA256SUMS)
ls "$build"/brindel_*.deb
