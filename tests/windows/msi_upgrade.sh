#!/usr/bin/env bash
# The MSI's whole life in the Wine prefix of the build, with two packages of different versions:
# the same version again repairs, the newer replaces the older in place and keeps the start at
# logon as it was chosen, the older is refused over the newer with a message, and uninstalling
# leaves the user's settings key alone. One entry in the installed programs throughout. (Wine's
# msiexec carries no feature states over an upgrade, wine-migrate-features/repro.sh shows it, so
# the start at logon is kept by the package itself; and it logs no launch-condition message
# under /qn, so the refusal is run with basic UI and its message box read from the trace.)
# Usage: msi_upgrade.sh WINE_RUN OLDER_MSI NEWER_MSI OLDER_VERSION NEWER_VERSION
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
run=$1
older=$2
newer=$3
older_version=$4
newer_version=$5
fail() { echo "FAIL: $*"; exit 1; }
winpath() { echo "Z:${1//\//\\}"; }
prefix=$(sed -n 's/^export WINEPREFIX=\${QUILLBOX_WINEPREFIX:-\(.*\)}$/\1/p' "$run")
[ -n "$prefix" ] || fail "no prefix in $run"
folder="$prefix/drive_c/Program Files/Quillbox"
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
settings_key='HKCU\Software\Molvarine\Meridyn Gadgets\Quillbox'

msiexec() { "$run" msiexec "$@" </dev/null; }
# The versions of Quillbox the installed programs list, one line each.
entries() {
  "$run" reg query "$uninstall_key" /s | tr -d '\r' |
    awk '/^HKEY/ { name = ""; version = "" }
         /^ +DisplayName +REG_SZ +Quillbox$/ { name = 1 }
         /^ +DisplayVersion +REG_SZ / { version = $3 }
         name && version { print version; name = ""; version = "" }'
}
expect_entry() {
  local listed
  listed=$(entries)
  [ "$listed" = "$1" ] || fail "$2: the installed programs list Quillbox as [${listed//$'\n'/, }], not [$1]"
}
autostart() { "$run" reg query "$run_key" /v Quillbox >/dev/null 2>&1; }
clean() {
  msiexec /x "$(winpath "$newer")" /qn || true
  msiexec /x "$(winpath "$older")" /qn || true
}
installer=""
trace=""
# Pass or fail, neither version stays installed: the next install in the prefix must not meet one.
finish() {
  [ -z "$installer" ] || kill "$installer" 2>/dev/null || true
  rm -f "$trace"
  clean >/dev/null 2>&1
  "$run" reg delete "$settings_key" /f >/dev/null 2>&1 || true
}
trap finish EXIT

clean
expect_entry "" "before the first install"
"$run" reg add "$settings_key" /v UserName /t REG_SZ /d "Room 12" /f >/dev/null

# The older version with the start at logon.
msiexec /i "$(winpath "$older")" /qn ADDLOCAL=ALL || fail "installing $older_version failed"
expect_entry "$older_version" "after installing $older_version"
autostart || fail "no Run value after installing with the start at logon"

# The same version again repairs what was lost.
rm -f "$folder/quillbox-config.exe"
msiexec /i "$(winpath "$older")" /qn || fail "installing $older_version again failed"
[ -f "$folder/quillbox-config.exe" ] || fail "installing $older_version again did not repair it"
expect_entry "$older_version" "after installing $older_version again"
autostart || fail "installing $older_version again lost the start at logon"

# The newer version replaces it in place and keeps the start at logon.
msiexec /i "$(winpath "$newer")" /qn || fail "upgrading to $newer_version failed"
expect_entry "$newer_version" "after upgrading to $newer_version"
[ -f "$folder/quillbox.exe" ] || fail "the upgrade left no quillbox.exe in $folder"
autostart || fail "the upgrade lost the start at logon"

# The older version over the newer is refused with a message (a message box, so basic UI).
trace=$(mktemp)
WINEDEBUG=+msgbox "$run" msiexec /i "$(winpath "$older")" /qb </dev/null 2>"$trace" &
installer=$!
# Return until the installer ends: the X window found for the box can be gone by the time the
# key is sent to it (BadWindow), and the box then still waits.
for _ in $(seq 600); do
  kill -0 "$installer" 2>/dev/null || break
  box=$(xdotool search --name '^Install Failed$' 2>/dev/null | head -n 1 || true)
  [ -z "$box" ] || xdotool key --window "$box" Return 2>/dev/null || true
  sleep 0.1
done
kill -0 "$installer" 2>/dev/null && fail "installing $older_version over $newer_version did not end"
set +e
wait "$installer"
refused=$?
set -e
installer=""
message=$(grep -o 'MSGBOX_OnInit L"[^"]*"' "$trace" || true)
rm -f "$trace"
[ "$refused" -ne 0 ] || fail "installing $older_version over $newer_version was not refused"
[[ "$message" == *"A newer version of Quillbox is already installed."* ]] ||
  fail "refusing $older_version gave no message: ${message:-none}"
expect_entry "$newer_version" "after the refused downgrade"
[ -f "$folder/quillbox.exe" ] || fail "the refused downgrade removed quillbox.exe"

# Uninstalling removes the program and leaves the user's settings.
msiexec /x "$(winpath "$newer")" /qn || fail "uninstalling $newer_version failed"
expect_entry "" "after uninstalling"
[ ! -e "$folder" ] || fail "uninstalling left $folder"
if autostart; then fail "uninstalling left the Run value"; fi
"$run" reg query "$settings_key" /v UserName | grep -q 'Room 12' || fail "uninstalling removed the user's settings"

# Without the start at logon, an upgrade does not add it.
msiexec /i "$(winpath "$older")" /qn || fail "installing $older_version without the start at logon failed"
if autostart; then fail "the start at logon was installed though not chosen"; fi
msiexec /i "$(winpath "$newer")" /qn || fail "upgrading to $newer_version failed"
expect_entry "$newer_version" "after the second upgrade"
if autostart; then fail "the upgrade added the start at logon"; fi
clean
expect_entry "" "after uninstalling the second upgrade"
echo "PASS"
