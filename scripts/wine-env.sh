# shellcheck shell=bash
# The environment of every Wine run of the build and the tests, sourced by
# the scripts that start Wine. Usage: source scripts/wine-env.sh PREFIX
# - a prefix of the build tree's own, never ~/.wine;
# - no .NET or Gecko installer prompts (mscoree, mshtml);
# - a UTF-8 locale whatever the caller's: Wine names Unix files in the
#   locale's character set, so Windows names in any alphabet have Unix names.
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
# What makes a prefix and what installs: without Wine's menu builder, which
# turns a new prefix's file types and every shortcut an installer makes into
# .desktop files, menus and icons in the home folder, the desktop's own menus.
# Only there: in a session started without it, brindel.exe's
# progress window goes unanswered while it programs a board (Wine 8.0).
wine_overrides_no_menus="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
