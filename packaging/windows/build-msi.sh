#!/usr/bin/env bash
# Builds the per-user MSI of Kelvor.exe.
# Usage: build-msi.sh VERSION KELVOR_EXE KELVOR_ICO OUTPUT_MSI
#
# wixl (0.101) crashes on characters outside Windows-1252, so the package is
# built with ASCII placeholders; the database is then switched to code page
# 1250 and the Czech strings written into it. wixl also ignores the
# package's language, which goes into the summary here.
#
# Two builds of one commit give the same bytes: every time in the package is
# SOURCE_DATE_EPOCH's (the commit's, tools/release.sh; now when unset), and
# the codes wixl would draw at random are derived: the product code from the
# version, the package code from the version and that time.
# With a certificate given, the package is signed (sign.sh).
set -euo pipefail
version=$1
exe=$(realpath "$2")
ico=$(realpath "$3")
out=$(realpath -m "$4")
wxs=$(dirname "$(realpath "$0")")/kelvor.wxs

epoch=${SOURCE_DATE_EPOCH:-$(date +%s)}
# guid NAME: a name-based UUID in the product's own namespace, its upgrade code.
guid() {
    python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
        "$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$wxs")" "$1"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wixl resolves sources against the current folder only. The cabinet keeps
# the file's time, in local time; the summary takes the clock's.
cp "$exe" "$work/Kelvor.exe"
touch -d "@$epoch" "$work/Kelvor.exe"
ln -s "$ico" "$work/Kelvor.ico"
(cd "$work" && TZ=UTC faketime -f "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" \
    wixl --arch x64 --define Version="$version" --define ProductCode="$(guid "product $version")" \
    --output "$work/kelvor.msi" "$wxs")

msi=$work/kelvor.msi
printf '\n\n1250\t_ForceCodepage\n' > "$work/_ForceCodepage.idt"
msibuild "$msi" -i "$work/_ForceCodepage.idt"
msibuild "$msi" -q "UPDATE Shortcut SET Name = 'KVALIF~1|Kvalifikace pracovníků', Description = 'Kvalifikace pracovníků' WHERE Shortcut = 'KelvorShortcut'"
msibuild "$msi" -q "UPDATE LaunchCondition SET Description = 'Je nainstalována novější verze programu Kelvor.' WHERE Description = 'NEWER_VERSION_INSTALLED'"
# wixl knows no Permanent: 272 = 64-bit (256) + permanent (16), the key path a folder.
msibuild "$msi" -q "UPDATE Component SET Attributes = 272 WHERE Component = 'DataFolder'"
package_code="{$(guid "package $version $epoch")}"
msibuild "$msi" -s "Kelvor $version" "Kelvor" "x64;1029" "$package_code"
bash "$(dirname "$wxs")/sign.sh" "$msi"
mv "$msi" "$out"
