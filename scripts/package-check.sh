#!/usr/bin/env bash
# Builds the Debian package and checks it as a distribution would: lintian
# (no errors, no warnings), the AppStream metadata and desktop entry as
# installed, versions in step, and both programs run from the unpacked files.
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

echo "== the unpacked programs =="
version=$("$scratch/usr/bin/brindel" --version)
[[ $version == "brindel $upstream_version" ]] || fail "unpacked brindel --version says '$version'"
echo "$version"
help=$("$scratch/usr/bin/brindel-target" --help)
[[ $help == "Usage: brindel-target "* ]] || fail "unpacked brindel-target --help says '${help%%$'\n'*}'"
echo "${help%%$'\n'*}"
echo "package check passed"
