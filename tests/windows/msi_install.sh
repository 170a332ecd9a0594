#!/usr/bin/env bash
# Installs the MSI into the Wine prefix of the build (with the optional start at logon),
# starts the installed gadget from Program Files with nothing on WINEPATH, and uninstalls.
# Usage: msi_install.sh WINE_RUN MSI
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
run=$1
msi=$2
fail() { echo "FAIL: $*"; exit 1; }
winpath() { echo "Z:${1//\//\\}"; }
wait_for() {
  local tries=$1; shift
  for _ in $(seq "$tries"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
prefix=$(sed -n 's/^export WINEPREFIX=\${QUILLBOX_WINEPREFIX:-\(.*\)}$/\1/p' "$run")
[ -n "$prefix" ] || fail "no prefix in $run"
folder="$prefix/drive_c/Program Files/Quillbox"
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
gadget=""
# Pass or fail, the package leaves the prefix: the next install there must not meet it.
finish() {
  [ -z "$gadget" ] || kill "$gadget" 2>/dev/null || true
  "$run" msiexec /x "$(winpath "$msi")" /qn </dev/null >/dev/null 2>&1 || true
}
trap finish EXIT

"$run" msiexec /i "$(winpath "$msi")" /qn ADDLOCAL=ALL || fail "msiexec /i failed"
for f in quillbox.exe quillbox-config.exe Qt6Core.dll platforms/qwindows.dll; do
  [ -f "$folder/$f" ] || fail "not installed: $f"
done
# Windows puts an all-users shortcut under ProgramData; Wine's installer under the user's profile.
shortcut=$(find "$prefix/drive_c/ProgramData" "$prefix/drive_c/users" -path '*/Start Menu/Programs/Quillbox.lnk' | head -n 1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut"
"$run" reg query "$run_key" /v Quillbox | grep -q 'Program Files\\Quillbox\\quillbox.exe' ||
  fail "no Run value for the gadget"

# The installed copy alone: the DLLs and plugins the MSI brought must be enough.
QUILLBOX_WINE_BARE=1 "$run" 'C:\Program Files\Quillbox\quillbox.exe' >/dev/null 2>&1 &
gadget=$!
window_shown() { xdotool search --name "Quillbox Gadget White" >/dev/null 2>&1; }
# TERM: the Wine runner ends its program on it.
wait_for 600 window_shown || fail "the installed gadget showed no window"
kill -0 "$gadget" || fail "the installed gadget ended"
kill "$gadget"
wait "$gadget" 2>/dev/null || true
gadget=""

"$run" msiexec /x "$(winpath "$msi")" /qn || fail "msiexec /x failed"
[ ! -e "$folder" ] || fail "uninstalling left $folder"
[ ! -e "$shortcut" ] || fail "uninstalling left the shortcut"
if "$run" reg query "$run_key" /v Quillbox >/dev/null 2>&1; then fail "uninstalling left the Run value"; fi
echo "PASS"
