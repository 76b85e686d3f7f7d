#!/usr/bin/env bash
# The tests' own home folder, and the check that they touched no other.
#   scripts/test-home.sh make DIR    lists the real home ($HOME) into DIR and
#                                    makes DIR/home, with its XDG folders, empty
#   scripts/test-home.sh check DIR   fails if the real home changed since, or if
#                                    DIR/home holds anything but caches
# scripts/test.sh points HOME and the XDG variables at DIR/home in between.
# BRINDEL_HOME_CHECK=0 leaves the real home out, for one that other programs
# write into while the tests run (a desktop in use): the tests' own is still
# checked.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
[[ $# -eq 2 && ($1 == make || $1 == check) ]] || { echo "usage: $0 make|check DIR" >&2; exit 2; }
state=$(realpath -m "$2")
home=$state/home
real_home=${HOME:-}
[[ -n $real_home && -d $real_home && ${BRINDEL_HOME_CHECK:-1} != 0 ]] || real_home=

# Every entry's type, mode, size, time and link target. The tree may sit inside
# the home folder (~/src/brindel): its builds change, so it is left out.
list_home() {
  find "$1" -xdev \( -path "$tree" -o -path "$state" \) -prune -o -printf '%y %m %s %T@ %p -> %l\n' 2>/dev/null |
    LC_ALL=C sort
}

if [[ $1 == make ]]; then
  rm -rf "$home" "$state/real-home.before"
  mkdir -p "$state" "$home/.config" "$home/.local/share" "$home/.local/state" "$home/.cache" "$home/runtime"
  chmod 0700 "$home/runtime"
  if [[ -n $real_home ]]; then list_home "$real_home" >"$state/real-home.before"; fi
  exit 0
fi

status=0
if [[ -n $real_home && -f $state/real-home.before ]]; then
  if ! list_home "$real_home" | diff -u "$state/real-home.before" - >"$state/real-home.diff"; then
    echo "!! the tests changed the home folder $real_home (- before, + after):"
    grep '^[-+][^-+]' "$state/real-home.diff" | head -n 40
    status=1
  fi
fi
# Caches and the runtime folder are the tests' to fill; any other file in their
# home is one that a test would have left in a user's. Empty folders are not
# counted: Wine makes empty menu folders as a session starts.
left=$(find "$home" -mindepth 1 \( -path "$home/.cache" -o -path "$home/runtime" \) -prune -o ! -type d -print |
  LC_ALL=C sort | head -n 40)
if [[ -n $left ]]; then
  echo "!! the tests left files in their home folder ($home):"
  echo "$left"
  status=1
fi
exit "$status"
