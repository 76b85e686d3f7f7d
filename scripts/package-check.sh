#!/usr/bin/env bash
# Builds the Debian package and checks it as a distribution would: lintian
# (no errors, no warnings), the AppStream metadata and desktop entry as
# installed, versions in step, both programs run from the unpacked files, the
# board firmware is the one built, and the udev rule tags USB boards and
# cables for the person at the desk and nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(scripts/package.sh)
echo "== package: $deb =="

fail() { echo "package check: $*" >&2; exit 1; }

echo "== lintian =="
lintian --fail-on error,warning "$deb"

scratch=$(mktemp -d /tmp/brindel-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"

echo "== AppStream and desktop entry =="
appstreamcli validate-tree --no-net --strict "$scratch"
desktop-file-validate "$scratch/usr/share/applications/brindel.desktop"

# One version everywhere: the package's is the changelog's, the upstream
# part of it is the programs' and the metadata's latest release.
package_version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(dpkg-parsechangelog -l cmake/debian/changelog -S Version)
[[ $package_version == "$changelog_version" ]] ||
  fail "package version $package_version, changelog's top entry $changelog_version"
upstream_version=${package_version%-*}
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$scratch"/usr/share/metainfo/*.metainfo.xml | head -n 1)
[[ $release == "$upstream_version" ]] || fail "metainfo's latest release $release, package $upstream_version"

echo "== the board firmware =="
hex=$scratch/usr/share/brindel/brindel-board.hex
[[ -f $hex ]] || fail "no /usr/share/brindel/brindel-board.hex in the package"
cmp -s "$hex" build-package/firmware/brindel-board.hex || fail "the packaged brindel-board.hex is not the one built"
# Intel HEX (avr-objcopy ends its lines CR LF): records only, ending with the
# end-of-file record.
tr -d '\r' <"$hex" | grep -qv '^:[0-9A-F]*$' && fail "brindel-board.hex has lines that are not Intel HEX records"
[[ $(tail -n 1 "$hex" | tr -d '\r') == ":00000001FF" ]] || fail "brindel-board.hex does not end with an end-of-file record"
echo "/usr/share/brindel/brindel-board.hex: $(grep -c '' "$hex") records"

echo "== the udev rule =="
rules=usr/lib/udev/rules.d/60-brindel-serial.rules
[[ -f $scratch/$rules ]] || fail "no /$rules in the package"
[[ $(dpkg-deb -c "$deb" | awk -v f="./$rules" '$6 == f {print $1}') == "-rw-r--r--" ]] ||
  fail "/$rules is not installed rw-r--r--"
# What the rules say, run on a table of ports (cmake/udev/check_rule.py).
python3 cmake/udev/check_rule.py "$scratch/$rules"
# udev's own reading of the file, where this udev can do it (from systemd 253).
if udevadm verify --help >/dev/null 2>&1; then
  udevadm verify "$scratch/$rules"
else
  echo "udevadm verify: not in this udev ($(udevadm --version 2>/dev/null || echo none)); the rules were read by check_rule.py only"
fi

echo "== the unpacked programs =="
version=$("$scratch/usr/bin/brindel" --version)
[[ $version == "brindel $upstream_version" ]] || fail "unpacked brindel --version says '$version'"
echo "$version"
help=$("$scratch/usr/bin/brindel-target" --help)
[[ $help == "Usage: brindel-target "* ]] || fail "unpacked brindel-target --help says '${help%%$'\n'*}'"
echo "${help%%$'\n'*}"

echo "== the description =="
# Every option the package's description names is one a program has.
description=$(dpkg-deb -f "$deb" Description)
helps="$("$scratch/usr/bin/brindel" --help) $help"
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$description" | sort -u); do
  grep -q -- "$option\b" <<<"$helps" || fail "the description names $option, which neither program has"
done
echo "${description%%$'\n'*}"

echo "== the simulated chip (brindel --simulate) =="
sim=$scratch/usr/lib/brindel/brindel-board-sim
[[ -x $sim ]] || fail "no /usr/lib/brindel/brindel-board-sim in the package"
sim_help=$("$sim" --help 2>&1 || true)
[[ $sim_help == "usage: brindel-board-sim "* ]] || fail "unpacked brindel-board-sim --help says '${sim_help%%$'\n'*}'"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libsimavr* ]] || fail "the package does not depend on libsimavr: $depends"
echo "Depends: $depends"
echo "package check passed"
