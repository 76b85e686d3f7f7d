#!/usr/bin/env bash
# The installer under Wine: a silent install (/S) puts brindel.exe, the
# uninstaller and the Start-menu entries in place, the installed program
# starts (--version), and a silent uninstall takes it all away again.
# Usage: installer_test.sh SETUP.exe PREFIX
set -euo pipefail
setup=$(realpath "$1")
prefix=$(realpath -m "$2")
scripts=$(cd "$(dirname "$0")/../../../scripts" && pwd)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Installers are window programs: a session of our own, on our display.
[[ -n "${DISPLAY:-}" ]] || { echo "installer_test.sh: DISPLAY is not set (run it under xvfb-run -a)" >&2; exit 2; }
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
"$scripts/wine-prefix.sh" "$prefix"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

fail() { echo "FAIL: $*"; exit 1; }
install_dir="$prefix/drive_c/Program Files/Brindel"
menu_dir="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Brindel"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brindel'

# A leftover from an earlier run must not make this one pass.
rm -rf "$install_dir" "$menu_dir"
wine reg delete "$key" /f </dev/null >/dev/null 2>&1 || true

wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "the installer exited with status $?"
[[ -f "$install_dir/brindel.exe" ]] || fail "no brindel.exe in $install_dir"
[[ -f "$install_dir/uninstall.exe" ]] || fail "no uninstaller in $install_dir"
for link in "Brindel.lnk" "Brindel demo.lnk" "Uninstall Brindel.lnk"; do
  [[ -f "$menu_dir/$link" ]] || fail "no Start-menu entry $link"
done
wine reg query "$key" /v DisplayVersion </dev/null 2>/dev/null | grep -q '1\.0\.0\.1' \
  || fail "no uninstall entry with version 1.0.0.1"

version=$(wine "C:\\Program Files\\Brindel\\brindel.exe" --version </dev/null 2>/dev/null | tr -d '\r')
[[ "$version" == "brindel 1.0.0.1" ]] || fail "installed program said '$version'"

# The uninstaller runs on from a copy of itself in the temporary folder, so
# its work is waited for.
wine "C:\\Program Files\\Brindel\\uninstall.exe" /S </dev/null >/dev/null 2>&1 \
  || fail "the uninstaller exited with status $?"
for _ in $(seq 60); do
  [[ -e "$install_dir" ]] || break
  sleep 0.5
done
[[ ! -e "$install_dir" ]] || fail "$install_dir still there after uninstalling"
[[ ! -e "$menu_dir" ]] || fail "Start-menu entries still there after uninstalling"
if wine reg query "$key" </dev/null >/dev/null 2>&1; then fail "uninstall entry still there"; fi
echo "PASS installer"
