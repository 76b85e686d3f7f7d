#!/usr/bin/env bash
# Prints the time every build of this source stamps into what it makes
# (SOURCE_DATE_EPOCH): the one already set, else the last commit's, else,
# outside a checkout of its own (a source tarball), the top changelog entry's.
# The same source then gives the same bytes, whenever and wherever it is built.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -n "${SOURCE_DATE_EPOCH:-}" ]]; then
  echo "$SOURCE_DATE_EPOCH"
elif [[ "$(git rev-parse --show-toplevel 2>/dev/null)" == "$PWD" ]] &&
  epoch=$(git log -1 --format=%ct 2>/dev/null) && [[ -n $epoch ]]; then
  echo "$epoch"
else
  date -u -d "$(sed -n 's/^ -- .*>  \(.*\)$/\1/p' cmake/debian/changelog | head -n 1)" +%s
fi
