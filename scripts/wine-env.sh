# shellcheck shell=bash
# The environment of every Wine run of the build and the tests, sourced by
# the scripts that start Wine. Usage: source scripts/wine-env.sh PREFIX
# - a prefix of the build tree's own, never ~/.wine;
# - no .NET or Gecko installer prompts (mscoree, mshtml);
# - no menu builder: Wine would turn every shortcut an installer makes into a
#   .desktop file and icons in the home folder, the desktop's own menus;
# - a UTF-8 locale whatever the caller's: Wine names Unix files in the
#   locale's character set, so Windows names in any alphabet have Unix names.
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LC_ALL=C.UTF-8
