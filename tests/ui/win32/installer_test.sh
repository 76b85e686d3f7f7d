#!/usr/bin/env bash
# The installer under Wine, in both of its modes (/AllUsers, /CurrentUser):
# a silent install puts brindel.exe, the board firmware and the uninstaller in
# the mode's folder, two Start-menu entries that start Brindel in the user's
# Documents folder (none to uninstall: Settings > Apps does that), and an Apps
# entry with the AppStream file's publisher and web address, the version,
# size and icon; the installed program starts. A silent upgrade goes through;
# a silent downgrade is refused (exit code 3) and so is an install over a
# running Brindel (exit code 4), each leaving the installed program as it was. The
# uninstaller takes away everything but the user's own files, and after a
# restart nothing of it is left in %TEMP%.
# Usage: installer_test.sh SETUP.exe PREFIX
set -euo pipefail
setup=$(realpath "$1")
prefix=$(realpath -m "$2")
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Installers are window programs: a session of our own, on our display.
[[ -n "${DISPLAY:-}" ]] || { echo "installer_test.sh: DISPLAY is not set (run it under xvfb-run -a)" >&2; exit 2; }
command -v lnkinfo >/dev/null || { echo "installer_test.sh: lnkinfo missing (Debian package liblnk-utils)" >&2; exit 2; }
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
"$source_dir/scripts/wine-prefix.sh" "$prefix"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

fail() { echo "FAIL ($mode): $*"; exit 1; }
mode=setup
version=$(basename "$setup" | sed -n 's/^brindel-\(.*\)-setup\.exe$/\1/p')
[[ -n $version ]] || fail "cannot read the version from $(basename "$setup")"
metainfo=$source_dir/res/io.github.brindel.Brindel.metainfo.xml
publisher=$(sed -n 's:.*<developer_name>\(.*\)</developer_name>.*:\1:p' "$metainfo")
homepage=$(sed -n 's:.*<url type="homepage">\(.*\)</url>.*:\1:p' "$metainfo")

quiet() { "$@" </dev/null 2>/dev/null | tr -d '\r'; }
windows_var() { quiet wine cmd /c "echo %$1%"; }
unix_path() { realpath -m "$(winepath -u "$1" 2>/dev/null)"; }
reg_value() { quiet wine reg query "$1" /v "$2" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
set_version() { wine reg add "$1" /v DisplayVersion /t REG_SZ /d "$2" /f </dev/null >/dev/null 2>&1; }
lnk_field() { lnkinfo "$1" | sed -n "s/^\t$2[[:space:]]*: //p"; }
run_setup() { local status=0; wine "$setup" "$@" </dev/null >/dev/null 2>&1 || status=$?; echo "$status"; }
# Everything in drive_c but Windows' own folder, which Wine itself writes to.
snapshot() { find "$prefix/drive_c" -path "$prefix/drive_c/windows" -prune -o -print | sort; }
wait_until() {
  local _
  for _ in $(seq 60); do "$@" && return 0; sleep 0.5; done
  return 1
}

programfiles=$(windows_var ProgramFiles)
programdata=$(windows_var ProgramData)
localappdata=$(windows_var LOCALAPPDATA)
appdata=$(windows_var APPDATA)
userprofile=$(windows_var USERPROFILE)
[[ -n $programfiles && -n $localappdata && -n $userprofile ]] || fail "no folder names from Wine"
# Windows' own folder for per-user programs: made for the first, kept after.
user_programs=$(unix_path "$localappdata\\Programs")
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Brindel'

# A standard user is not asked for an administrator's password: the
# installer asks only for the rights the user has.
grep -aq 'requestedExecutionLevel level="highestAvailable"' "$setup" || fail "the installer's manifest does not ask for highestAvailable"

check_mode() {
  mode=$1
  local install_win menu_win key start_in
  case $mode in
    AllUsers)
      install_win="$programfiles\\Brindel"
      menu_win="$programdata\\Microsoft\\Windows\\Start Menu\\Programs\\Brindel"
      key="HKLM\\$uninstall_key"
      # Each user's own Documents folder, expanded when the entry starts.
      start_in='%USERPROFILE%\Documents' ;;
    CurrentUser)
      install_win="$localappdata\\Programs\\Brindel"
      menu_win="$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Brindel"
      key="HKCU\\$uninstall_key"
      start_in="$userprofile\\Documents" ;;
  esac
  local install_dir menu_dir
  install_dir=$(unix_path "$install_win")
  menu_dir=$(unix_path "$menu_win")
  # A leftover from an earlier run must not make this one pass.
  rm -rf "$install_dir" "$menu_dir"
  wine reg delete "$key" /f </dev/null >/dev/null 2>&1 || true
  local before
  before=$(snapshot)

  echo "== $mode: silent install =="
  [[ $(run_setup /S "/$mode") == 0 ]] || fail "the installer failed"
  [[ -f "$install_dir/brindel.exe" && -f "$install_dir/uninstall.exe" ]] \
    || fail "no brindel.exe and uninstall.exe in $install_dir"
  # The board firmware beside the program: Intel HEX, to its end-of-file record.
  [[ $(tail -n 1 "$install_dir/brindel-board.hex" 2>/dev/null | tr -d '\r') == ":00000001FF" ]] \
    || fail "no board firmware brindel-board.hex in $install_dir"
  local entries
  entries=$(cd "$menu_dir" && ls)
  [[ $entries == $'Brindel demo.lnk\nBrindel.lnk' ]] || fail "Start-menu entries: ${entries//$'\n'/, }"
  local link arguments
  for link in "Brindel.lnk:" "Brindel demo.lnk:--demo"; do
    arguments=${link#*:}
    link="$menu_dir/${link%%:*}"
    [[ $(lnk_field "$link" "Local path") == "$install_win\\brindel.exe" ]] || fail "$link: target $(lnk_field "$link" "Local path")"
    [[ $(lnk_field "$link" "Working directory") == "$start_in" ]] \
      || fail "$link starts in '$(lnk_field "$link" "Working directory")', not '$start_in'"
    [[ $(lnk_field "$link" "Command line arguments") == "$arguments" ]] || fail "$link: arguments"
  done

  echo "== $mode: Settings > Apps =="
  local expected name
  for expected in "DisplayName=Brindel" "DisplayVersion=$version" "Publisher=$publisher" \
                  "URLInfoAbout=$homepage" "DisplayIcon=$install_win\\brindel.exe,0" \
                  "InstallLocation=$install_win" "UninstallString=\"$install_win\\uninstall.exe\" /$mode" \
                  "NoModify=0x1" "NoRepair=0x1"; do
    name=${expected%%=*}
    [[ "$(reg_value "$key" "$name")" == "${expected#*=}" ]] \
      || fail "$name is '$(reg_value "$key" "$name")', not '${expected#*=}'"
  done
  # The size in KiB of what was installed.
  local size_kib installed_kib
  size_kib=$(( $(reg_value "$key" EstimatedSize) ))
  installed_kib=$(( $(cat "$install_dir"/*.exe "$install_dir"/*.hex | wc -c) / 1024 ))
  (( size_kib >= installed_kib && size_kib <= installed_kib + 2 )) \
    || fail "EstimatedSize $size_kib KiB, installed $installed_kib KiB"

  local said
  said=$(quiet wine "$install_win\\brindel.exe" --version)
  [[ $said == "brindel $version" ]] || fail "installed program said '$said'"

  echo "== $mode: upgrade, downgrade, running =="
  set_version "$key" 0.9
  [[ $(run_setup /S "/$mode") == 0 ]] || fail "upgrading from 0.9 failed"
  [[ $(reg_value "$key" DisplayVersion) == "$version" ]] || fail "the upgrade left version $(reg_value "$key" DisplayVersion)"

  local written
  written=$(stat -c %Y "$install_dir/brindel.exe")
  sleep 1.1
  set_version "$key" 99.0
  [[ $(run_setup /S "/$mode") == 3 ]] || fail "a silent downgrade from 99.0 was not refused with exit code 3"
  [[ $(reg_value "$key" DisplayVersion) == 99.0 ]] || fail "the refused downgrade changed the version"
  [[ $(stat -c %Y "$install_dir/brindel.exe") == "$written" ]] || fail "the refused downgrade rewrote brindel.exe"
  set_version "$key" "$version"

  wine "$install_win\\brindel.exe" </dev/null >/dev/null 2>&1 &
  local running=$!
  # Running once Wine has mapped the program's file.
  running_program() { grep -q "$install_dir/brindel.exe" "/proc/$running/maps" 2>/dev/null; }
  wait_until running_program || fail "the installed Brindel did not start"
  local status
  status=$(run_setup /S "/$mode")
  kill "$running" 2>/dev/null || true
  wait "$running" 2>/dev/null || true
  [[ $status == 4 ]] || fail "installing over a running Brindel gave exit code $status, not 4"
  [[ $(stat -c %Y "$install_dir/brindel.exe") == "$written" ]] || fail "brindel.exe was rewritten while it ran"

  echo "== $mode: uninstall =="
  # The user's own file in the program's folder stays; all else goes.
  echo "[Serial]" >"$install_dir/Kandrel.ini"
  local command uninstaller
  command=$(reg_value "$key" QuietUninstallString)
  uninstaller=${command#\"}
  uninstaller=${uninstaller%%\"*}
  [[ $command == "\"$uninstaller\" /$mode /S" ]] || fail "QuietUninstallString is '$command'"
  wine "$uninstaller" "/$mode" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller exited with status $?"
  # It runs on from a copy of itself in %TEMP%, so its work is waited for.
  uninstalled() { [[ ! -e "$install_dir/uninstall.exe" ]] && ! wine reg query "$key" </dev/null >/dev/null 2>&1; }
  wait_until uninstalled || fail "the uninstaller did not finish"
  local left
  left=$(comm -13 <(echo "$before") <(snapshot) | grep -v '/Temp/~nsu[^/]*\.tmp' | grep -vx "$user_programs" || true)
  [[ $left == "$install_dir"$'\n'"$install_dir/Kandrel.ini" ]] || fail "left after uninstalling: ${left//$'\n'/, }"
  rm -rf "$install_dir"
  # The uninstaller's copy goes at the next start, its folder with it.
  wineboot -r </dev/null >/dev/null 2>&1
  left=$(comm -13 <(echo "$before") <(snapshot) | grep -vx "$user_programs" || true)
  [[ -z $left ]] || fail "left after a restart: ${left//$'\n'/, }"
  echo "PASS $mode"
}

check_mode AllUsers
check_mode CurrentUser
echo "PASS installer"
