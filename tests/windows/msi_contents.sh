#!/usr/bin/env bash
# Opens the MSI with msiinfo and checks that it holds what an installation needs.
# Usage: msi_contents.sh MSI
set -euo pipefail
msi=$1
fail() { echo "FAIL: $*"; exit 1; }
table() { msiinfo export "$msi" "$1"; }

tables=$(msiinfo tables "$msi")
for t in File Component Directory Feature FeatureComponents Shortcut Registry Media Property; do
  grep -qx "$t" <<<"$tables" || fail "no $t table"
done
files=$(table File | cut -f2-3)
for f in quillbox.exe quillbox-config.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll \
         qwindows.dll qwindowsvistastyle.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  grep -Eq "(^|[|	])$f($|	)" <<<"$files" || fail "the MSI holds no $f"
done
# The platform plugin in its own folder beside the programs.
table Directory | grep -q "platforms" || fail "no platforms folder"
table Shortcut | grep -q "ProgramMenuFolder" || fail "no Start-menu shortcut"
run=$(table Registry)
grep -q 'Software\\Microsoft\\Windows\\CurrentVersion\\Run' <<<"$run" || fail "no Run value"
grep -q '\[INSTALLDIR\]quillbox.exe' <<<"$run" || fail "the Run value does not start the gadget"
features=$(table Feature)
grep -Eq '^Autostart	.*	1000	' <<<"$features" || fail "starting at logon is not optional:
$features"
grep -Eq '^Gadget	.*	1	' <<<"$features" || fail "the gadget is not installed by default"
table Property | grep -q "^ProductVersion	" || fail "no product version"
echo "PASS"
