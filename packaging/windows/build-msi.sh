#!/usr/bin/env bash
# Builds the per-user MSI of Kelvor.exe.
# Usage: build-msi.sh VERSION KELVOR_EXE KELVOR_ICO OUTPUT_MSI
#
# wixl (0.101) crashes on characters outside Windows-1252, so the package is
# built with ASCII placeholders; the database is then switched to code page
# 1250 and the Czech strings written into it. wixl also ignores the
# package's language, which goes into the summary here.
set -euo pipefail
version=$1
exe=$(realpath "$2")
ico=$(realpath "$3")
out=$(realpath -m "$4")
wxs=$(dirname "$(realpath "$0")")/kelvor.wxs

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wixl resolves sources against the current folder only.
ln -s "$exe" "$work/Kelvor.exe"
ln -s "$ico" "$work/Kelvor.ico"
(cd "$work" && wixl --arch x64 --define Version="$version" --output "$work/kelvor.msi" "$wxs")

msi=$work/kelvor.msi
printf '\n\n1250\t_ForceCodepage\n' > "$work/_ForceCodepage.idt"
msibuild "$msi" -i "$work/_ForceCodepage.idt"
msibuild "$msi" -q "UPDATE Shortcut SET Name = 'KVALIF~1|Kvalifikace pracovníků', Description = 'Kvalifikace pracovníků' WHERE Shortcut = 'KelvorShortcut'"
msibuild "$msi" -q "UPDATE LaunchCondition SET Description = 'Je nainstalována novější verze programu Kelvor.' WHERE Description = 'NEWER_VERSION_INSTALLED'"
# wixl knows no Permanent: 272 = 64-bit (256) + permanent (16), the key path a folder.
msibuild "$msi" -q "UPDATE Component SET Attributes = 272 WHERE Component = 'DataFolder'"
package_code=$(msiinfo suminfo "$msi" | sed -n 's/^Revision number (UUID): //p')
msibuild "$msi" -s "Kelvor $version" "Kelvor" "x64;1029" "$package_code"
mv "$msi" "$out"
