#!/usr/bin/env bash
# Opens the MSI with msiinfo and checks that it holds what an installation needs.
# Usage: msi_contents.sh MSI
set -euo pipefail
msi=$1
fail() { echo "FAIL: $*"; exit 1; }
table() { msiinfo export "$msi" "$1" | tr -d '\r'; }

tables=$(msiinfo tables "$msi")
for t in File Component Directory Feature FeatureComponents Shortcut Registry Media Property; do
  grep -qx "$t" <<<"$tables" || fail "no $t table"
done
# Long file names: the FileName column is "SHORT|long" or just the name.
files=$(table File | cut -f3 | sed 's/.*|//')
for f in quillbox.exe quillbox-config.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll \
         qwindows.dll qwindowsvistastyle.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  grep -qxF "$f" <<<"$files" || fail "the MSI holds no $f"
done
# The platform plugin in its own folder beside the programs.
grep -q "^d_platforms	INSTALLDIR	platforms$" <<<"$(table Directory)" || fail "no platforms folder beside the programs"
grep -q "^f_platforms_qwindows.dll	" <<<"$(table File)" || fail "the platform plugin is not in the platforms folder"
grep -q "^StartMenuShortcut	ProgramMenuFolder	Quillbox	.*\[INSTALLDIR\]quillbox.exe" <<<"$(table Shortcut)" ||
  fail "no Start-menu shortcut to the gadget"
run=$(table Registry)
grep -q 'Software\\Microsoft\\Windows\\CurrentVersion\\Run' <<<"$run" || fail "no Run value"
grep -q '\[INSTALLDIR\]quillbox.exe' <<<"$run" || fail "the Run value does not start the gadget"
features=$(table Feature)
grep -Eq '^Autostart	.*	1000	' <<<"$features" || fail "starting at logon is not optional:
$features"
grep -Eq '^Gadget	.*	1	' <<<"$features" || fail "the gadget is not installed by default"
[ "$(table FeatureComponents | grep -c '	c_autostart$')" = 1 ] &&
  grep -q "^Autostart	c_autostart$" <<<"$(table FeatureComponents)" || fail "the Run value is not in the Autostart feature alone"
# The upgrade keeps the start at logon and the same version repairs only if these choices are
# made once FindRelatedProducts and AppSearch have run and before CostFinalize settles the features.
sequence=$(table InstallExecuteSequence)
step() { awk -F'\t' -v action="$1" '$1 == action { print $3 }' <<<"$sequence"; }
for action in KeepAutostart RepairInstalled; do
  at=$(step "$action")
  [ -n "$at" ] && [ "$at" -gt "$(step FindRelatedProducts)" ] && [ "$at" -gt "$(step AppSearch)" ] &&
    [ "$at" -lt "$(step CostFinalize)" ] ||
    fail "$action is step ${at:-none}, not between AppSearch and CostFinalize"
done
grep -q "^ProductVersion	" <<<"$(table Property)" || fail "no product version"
grep -q "^NOT WIX_DOWNGRADE_DETECTED	A newer version of Quillbox is already installed.$" <<<"$(table LaunchCondition)" ||
  fail "an older version is not refused with a message"
echo "PASS"
