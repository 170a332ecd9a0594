#!/usr/bin/env bash
# Shows that Wine's msiexec does not carry feature states over a major upgrade: version 1.0.0
# is installed with its optional feature, 1.0.1 over it without options; Windows Installer's
# MigrateFeatureStates keeps the feature, Wine (8.0) logs "unhandled msi action" and drops it.
# This is why the gadget's MSI keeps its start at logon by the Run value instead.
# Usage: repro.sh WINE_RUN   (the build's wine-run; needs wixl)
set -euo pipefail
run=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$(sed -n 's/^export WINEPREFIX=\${QUILLBOX_WINEPREFIX:-\(.*\)}$/\1/p' "$run")
echo base >"$work/base.txt"
echo extra >"$work/extra.txt"
for version in 1.0.0 1.0.1; do
  code=$(python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.NAMESPACE_URL, sys.argv[1])).upper())' "repro-$version")
  sed -e "s|@VERSION@|$version|" -e "s|@PRODUCTCODE@|$code|" "$here/repro.wxs.in" >"$work/repro.wxs"
  (cd "$work" && wixl -a x64 -o "repro-$version.msi" repro.wxs)
done
msi() { echo "Z:${work//\//\\}\\repro-$1.msi"; }
extra="$prefix/drive_c/Program Files/MigrateRepro/extra.txt"
"$run" msiexec /i "$(msi 1.0.0)" /qn ADDLOCAL=ALL
[ -f "$extra" ] || { echo "setup failed: 1.0.0 did not install its optional feature"; exit 2; }
"$run" msiexec /i "$(msi 1.0.1)" /qn /l*v "Z:${work//\//\\}\\upgrade.log"
grep -a "MigrateFeatureStates" "$work/upgrade.log" || true
if [ -f "$extra" ]; then kept=1; else kept=0; fi
"$run" msiexec /x "$(msi 1.0.1)" /qn
if [ "$kept" = 1 ]; then
  echo "the optional feature was kept across the upgrade: this msiexec migrates feature states"
else
  echo "LIMIT: the optional feature was dropped by the upgrade: this msiexec does not migrate feature states"
fi
