#!/usr/bin/env bash
# The installer under Wine, in both of its modes (/AllUsers, /CurrentUser):
# a silent install puts brindel.exe and brindel.com, the board firmware, LICENSE.txt,
# README.txt and the uninstaller in the mode's folder, two Start-menu entries
# that start Brindel in the user's Documents folder (none to uninstall:
# Settings > Apps does that), and an Apps entry with the AppStream file's
# publisher and web address, the version, size and icon; the installed
# program starts. A silent upgrade goes through; a downgrade is refused
# silently (exit code 3) and by Enter at its question, and so is an install
# over a running Brindel (exit code 4), each leaving the installed program as
# it was. Both registered uninstall commands, run as Settings > Apps runs
# them, end with the uninstall's own exit code: 4 while Brindel runs, 0 only
# once Brindel is gone: the folder too, or, when the user's own files keep
# it, the quiet one names them. The uninstaller takes away everything but the
# user's own files, and after a restart nothing of it is left in %TEMP%. Installer
# and uninstaller declare DPI awareness. A copy installed the other way is
# removed by a silent install, which says so, and after asking by an
# interactive one; answered No, both stay.
# Usage: installer_test.sh SETUP.exe PREFIX installer_probe.exe
set -euo pipefail
setup=$(realpath "$1")
prefix=$(realpath -m "$2")
probe_exe=$(realpath "$3")
source_dir=$(cd "$(dirname "$0")/../../.." && pwd)
source "$source_dir/scripts/wine-env.sh" "$prefix"
# The installers' shortcuts stay in the prefix (scripts/wine-env.sh).
export WINEDLLOVERRIDES=$wine_overrides_no_menus
# Installers are window programs: a session of our own, on our display.
[[ -n "${DISPLAY:-}" ]] || { echo "installer_test.sh: DISPLAY is not set (run it under xvfb-run -a)" >&2; exit 2; }
command -v lnkinfo >/dev/null || { echo "installer_test.sh: lnkinfo missing (Debian package liblnk-utils)" >&2; exit 2; }
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
"$source_dir/scripts/wine-prefix.sh" "$prefix"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# The probe's own words on why it gave up end the failure's message.
probe_said=$prefix/probe-said.txt
fail() {
  echo "FAIL ($mode): $*"
  [[ -s $probe_said ]] && grep -a '^installer_probe:' "$probe_said" | tail -n 3
  exit 1
}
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
probe() { wine "$probe_exe" "$@" </dev/null 2>>"$probe_said" | tr -d '\r'; }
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
# Windows draws a program that does not declare DPI awareness at 96 dpi and
# stretches it: blurry at 150 %.
[[ $(probe manifest "$setup") == *dpiAware=true* ]] || fail "the installer declares no DPI awareness: $(probe manifest "$setup")"

# The licence and README beside the program: the GPL as in LICENSE, and a
# README that says where Kandrel.ini goes and how to program a board, both
# with Windows line ends, for Notepad.
check_texts() {
  local dir=$1 file
  cmp -s "$dir/LICENSE.txt" <(sed 's/$/\r/' "$source_dir/LICENSE") || fail "$dir/LICENSE.txt is not LICENSE with CR LF"
  for file in "$dir/LICENSE.txt" "$dir/README.txt"; do
    [[ $(tr -d '\r' <"$file" | wc -l) == $(grep -c $'\r$' "$file") ]] || fail "$file has lines without CR LF"
  done
  local needed
  for needed in Kandrel.ini Documents "SerPort=" "Program the" "--program-board" brindel-board.hex LICENSE.txt; do
    grep -qF -- "$needed" "$dir/README.txt" || fail "$dir/README.txt does not say '$needed'"
  done
}

# Starts the interactive installer in the background; its exit code lands in
# the file given.
start_setup() {
  local out=$1
  shift
  rm -f "$out"
  { local status=0; wine "$setup" "$@" </dev/null >/dev/null 2>&1 || status=$?; echo "$status" >"$out"; } &
}
finished() { [[ -s $1 ]]; }
# Runs the uninstall key's command VALUE as Settings > Apps does, in the
# background; once that process ends, what it said lands in the file given,
# "exit=<code>" last.
start_registered() {
  local out=$1
  rm -f "$out"
  { probe run "$2" "$3" >"$out.part"; mv "$out.part" "$out"; } &
}
exit_line() { tail -n 1 "$1"; }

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
  local files
  files=$(cd "$install_dir" && ls)
  [[ $files == $'LICENSE.txt\nREADME.txt\nbrindel-board.hex\nbrindel.com\nbrindel.exe\nuninstall.exe' ]] \
    || fail "installed: ${files//$'\n'/, }"
  check_texts "$install_dir"
  [[ $(probe manifest "$install_win\\uninstall.exe") == *dpiAware=true* ]] || fail "the uninstaller declares no DPI awareness"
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
                  "InstallLocation=$install_win" \
                  "UninstallString=\"$install_win\\uninstall.exe\" /$mode _?=$install_win" \
                  "QuietUninstallString=\"$install_win\\uninstall.exe\" /$mode /S _?=$install_win" \
                  "NoModify=0x1" "NoRepair=0x1"; do
    name=${expected%%=*}
    [[ "$(reg_value "$key" "$name")" == "${expected#*=}" ]] \
      || fail "$name is '$(reg_value "$key" "$name")', not '${expected#*=}'"
  done
  # The size in KiB of what was installed.
  local size_kib installed_kib
  size_kib=$(( $(reg_value "$key" EstimatedSize) ))
  installed_kib=$(( $(cat "$install_dir"/* | wc -c) / 1024 ))
  (( size_kib >= installed_kib && size_kib <= installed_kib + 2 )) \
    || fail "EstimatedSize $size_kib KiB, installed $installed_kib KiB"

  local said
  said=$(quiet wine "$install_win\\brindel.exe" --version)
  [[ $said == "brindel $version" ]] || fail "installed program said '$said'"
  said=$(quiet wine "$install_win\\brindel.com" --version)
  [[ $said == "brindel $version" ]] || fail "installed brindel.com said '$said'"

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
  # Asked, Enter answers No: the question comes once the mode is chosen.
  local status_file=$prefix/status.txt said_box
  start_setup "$status_file" "/$mode"
  probe next >/dev/null || fail "no licence page"
  probe next >/dev/null || fail "no install-mode page"
  said_box=$(probe box) || fail "no question before the downgrade"
  [[ $said_box == *"Brindel 99.0 is installed, which is newer than this version ($version)"* ]] \
    || fail "the downgrade question said: $said_box"
  [[ $said_box == *$'\ndefault=no\nfocus=no'* ]] || fail "the downgrade question's default answer is not No: ${said_box//$'\n'/; }"
  probe key enter
  wait_until finished "$status_file" || fail "Enter at the downgrade question did not end the installer"
  [[ $(cat "$status_file") == 3 ]] || fail "the downgrade refused by Enter gave exit code $(cat "$status_file"), not 3"
  [[ $(reg_value "$key" DisplayVersion) == 99.0 ]] || fail "the downgrade refused by Enter changed the version"
  [[ $(stat -c %Y "$install_dir/brindel.exe") == "$written" ]] || fail "the downgrade refused by Enter rewrote brindel.exe"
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

  echo "== $mode: uninstalling while Brindel runs, or cancelled =="
  # The command Settings > Apps runs asks to close Brindel; Cancel gives 4.
  # The quiet one waits ten seconds and gives 4 too. Cancelled on its first
  # page, it gives 1. Each time all stays.
  local out=$prefix/registered.txt said_box said
  wine "$install_win\\brindel.exe" </dev/null >/dev/null 2>&1 &
  running=$!
  wait_until running_program || fail "the installed Brindel did not start"
  start_registered "$out" "${key%%\\*}" UninstallString
  probe next Uninstall >/dev/null || fail "the uninstaller shows no Uninstall button"
  said_box=$(probe box) || fail "no box while Brindel runs"
  [[ $said_box == *"Brindel is running. Close its window, then click Retry."* ]] || fail "the box said: $said_box"
  probe answer cancel
  wait_until finished "$out" || fail "UninstallString did not end after Cancel"
  [[ $(exit_line "$out") == exit=4 ]] || fail "UninstallString, cancelled while Brindel ran, gave '$(cat "$out")', not exit=4"
  said=$(probe run "${key%%\\*}" QuietUninstallString)
  [[ $said == $'Brindel is still running: nothing was changed.\nexit=4' ]] \
    || fail "QuietUninstallString while Brindel ran said '${said//$'\n'/; }', not the reason and exit=4"
  kill "$running" 2>/dev/null || true
  wait "$running" 2>/dev/null || true
  # Cancelled at its first page: 1.
  start_registered "$out" "${key%%\\*}" UninstallString
  probe cancel || fail "the uninstaller shows no window"
  wait_until finished "$out" || fail "UninstallString did not end after Cancel"
  [[ $(exit_line "$out") == exit=1 ]] || fail "UninstallString, cancelled, gave '$(cat "$out")', not exit=1"
  [[ -f "$install_dir/brindel.exe" && -f "$install_dir/uninstall.exe" ]] && wine reg query "$key" </dev/null >/dev/null 2>&1 \
    || fail "an uninstall that gave up removed something"

  echo "== $mode: uninstall, the folder gone on return =="
  # Nothing of the user's in the folder: when the quiet command returns, the
  # folder is gone, and it said nothing but its exit code.
  said=$(probe run "${key%%\\*}" QuietUninstallString)
  [[ ! -e "$install_dir" ]] || fail "the folder was still there when the uninstall returned: $(cd "$install_dir" && ls | paste -sd ' ')"
  [[ $said == exit=0 ]] || fail "the quiet uninstall said '${said//$'\n'/; }', not exit=0"
  [[ $(run_setup /S "/$mode") == 0 ]] || fail "installing again failed"

  echo "== $mode: uninstall =="
  # The user's own file in the program's folder stays; all else goes. For
  # all users through the dialog (UninstallString), for one user silently.
  echo "[Serial]" >"$install_dir/Kandrel.ini"
  if [[ $mode == AllUsers ]]; then
    start_registered "$out" "${key%%\\*}" UninstallString
    probe next Uninstall >/dev/null || fail "the uninstaller shows no Uninstall button"
    probe next Close >/dev/null || fail "the uninstaller did not finish"
    wait_until finished "$out" || fail "UninstallString did not end"
    [[ $(exit_line "$out") == exit=0 ]] || fail "UninstallString gave '$(cat "$out")', not exit=0"
  else
    said=$(probe run "${key%%\\*}" QuietUninstallString)
    [[ $said == "Kept $install_win: it holds what Brindel did not put there (Kandrel.ini)."$'\nexit=0' ]] \
      || fail "QuietUninstallString said '${said//$'\n'/; }', not what it kept and exit=0"
  fi
  # Reported only once done: the registered process has moved its own file
  # out of the folder before it returns.
  local gone
  gone=$(cd "$install_dir" && ls)
  [[ $gone == Kandrel.ini ]] || fail "left when the uninstall said done: ${gone//$'\n'/, }"
  ! wine reg query "$key" </dev/null >/dev/null 2>&1 || fail "the Apps entry was still there when the uninstall said done"
  [[ ! -e "$menu_dir" ]] || fail "the Start-menu entries were still there when the uninstall said done"
  local left
  # Until the next start, the uninstaller's copies may lie in %TEMP%.
  left=$(comm -13 <(echo "$before") <(snapshot) | grep -v '/Temp/\(~nsu\|ns\)[^/]*\.tmp' | grep -vx "$user_programs" || true)
  [[ $left == "$install_dir"$'\n'"$install_dir/Kandrel.ini" ]] || fail "left after uninstalling: ${left//$'\n'/, }"
  rm -rf "$install_dir"
  # The uninstaller's copy goes at the next start, its folder with it.
  wineboot -r </dev/null >/dev/null 2>&1
  left=$(comm -13 <(echo "$before") <(snapshot) | grep -vx "$user_programs" || true)
  [[ -z $left ]] || fail "left after a restart: ${left//$'\n'/, }"
  echo "PASS $mode"
}

# The zip carries the same licence and README.
mode=zip
zip=${setup%-setup.exe}-win64.zip
unpacked=$prefix/zip
rm -rf "$unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$unpacked"
check_texts "$unpacked"
rm -rf "$unpacked"

# Brindel installed one way, then the other: the first copy goes, so that
# Brindel is not twice in Settings > Apps and the Start menu.
check_two_copies() {
  mode=two-copies
  local all_dir user_dir all_menu user_menu
  all_dir=$(unix_path "$programfiles\\Brindel")
  user_dir=$(unix_path "$localappdata\\Programs\\Brindel")
  all_menu=$(unix_path "$programdata\\Microsoft\\Windows\\Start Menu\\Programs\\Brindel")
  user_menu=$(unix_path "$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Brindel")
  local all_key="HKLM\\$uninstall_key" user_key="HKCU\\$uninstall_key"
  installed() { wine reg query "$1" </dev/null >/dev/null 2>&1 && [[ -f "$2/brindel.exe" && -d "$3" ]]; }
  removed() { ! wine reg query "$1" </dev/null >/dev/null 2>&1 && [[ ! -e "$2" && ! -e "$3" ]]; }
  local said

  echo "== a silent install for all users over one just for this user =="
  [[ $(run_setup /S /CurrentUser) == 0 ]] || fail "installing for this user failed"
  said=$(quiet wine "$setup" /S /AllUsers) || fail "installing for all users over it failed"
  [[ $said == *"Removing the copy of Brindel installed just for you, in $localappdata\\Programs\\Brindel."* &&
     $said == *"Removed the copy of Brindel in $localappdata\\Programs\\Brindel."* ]] \
    || fail "the silent install said: $said"
  wait_until removed "$user_key" "$user_dir" "$user_menu" || fail "the copy for this user stayed"
  installed "$all_key" "$all_dir" "$all_menu" || fail "no copy for all users"

  echo "== a silent install for this user over one for all users =="
  said=$(quiet wine "$setup" /S /CurrentUser) || fail "installing for this user over it failed"
  [[ $said == *"Removing the copy of Brindel installed for all users, in $programfiles\\Brindel."* ]] \
    || fail "the silent install said: $said"
  wait_until removed "$all_key" "$all_dir" "$all_menu" || fail "the copy for all users stayed"
  installed "$user_key" "$user_dir" "$user_menu" || fail "no copy for this user"

  echo "== asked: No keeps both, Enter removes the other =="
  local status_file=$prefix/status.txt answer said_box
  for answer in no enter; do
    start_setup "$status_file" /AllUsers
    probe next >/dev/null || fail "no licence page"
    probe next >/dev/null || fail "no install-mode page"
    said_box=$(probe box) || fail "no question about the copy for this user"
    [[ $said_box == *"Brindel is also installed just for you, in / $localappdata\\Programs\\Brindel."*"Remove that copy?"* ]] \
      || fail "the question said: $said_box"
    [[ $said_box == *$'\ndefault=yes\nfocus=yes'* ]] || fail "the question's default answer is not Yes: ${said_box//$'\n'/; }"
    if [[ $answer == no ]]; then probe answer no; else probe key enter; fi
    probe next Install >/dev/null || fail "no folder page after the question"
    probe next Close >/dev/null || fail "the install did not finish"
    wait_until finished "$status_file" || fail "the installer did not end"
    [[ $(cat "$status_file") == 0 ]] || fail "the install answered $answer gave exit code $(cat "$status_file")"
    installed "$all_key" "$all_dir" "$all_menu" || fail "no copy for all users after answering $answer"
    if [[ $answer == no ]]; then
      installed "$user_key" "$user_dir" "$user_menu" || fail "answered No, the copy for this user went"
    else
      wait_until removed "$user_key" "$user_dir" "$user_menu" || fail "answered Yes, the copy for this user stayed"
    fi
  done
  [[ $(probe run HKLM QuietUninstallString) == exit=0 ]] || fail "uninstalling the copy for all users failed"
  wait_until removed "$all_key" "$all_dir" "$all_menu" || fail "the copy for all users stayed after uninstalling"
  echo "PASS two copies"
}

check_mode AllUsers
check_mode CurrentUser
check_two_copies
echo "PASS installer"
