#!/usr/bin/env bash
# What `cmake --install` puts in place: the program, its menu entry, icon,
# AppStream data, manual pages, Debian's changelog and copyright file and
# the links to Tahoma among the system's fonts, and nothing else, each valid
# and pointing at the others.
# Usage: installed_files.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" --prefix /usr > /dev/null
usr="$root/usr"
id=cz.kelvor.Kelvor
expected="bin/Kelvor
share/applications/$id.desktop
share/doc/kelvor/changelog.gz
share/doc/kelvor/copyright
share/fonts/truetype/kelvor/tahoma.ttf
share/fonts/truetype/kelvor/tahomabd.ttf
share/icons/hicolor/scalable/apps/$id.svg
share/man/cs/man1/Kelvor.1.gz
share/man/man1/Kelvor.1.gz
share/metainfo/$id.metainfo.xml"
actual=$(cd "$usr" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files:"$'\n'"$actual"

desktop="$usr/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
# Validates the metainfo file and that the menu entry it launches is there.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

key() { sed -n "s/^$1=//p" "$desktop"; }
# A bare program name: the program takes no arguments and a menu starts it by PATH.
[ -x "$usr/bin/$(key Exec)" ] || fail "Exec=$(key Exec) is not the installed program"
icon="$usr/share/icons/hicolor/scalable/apps/$(key Icon).svg"
[ -f "$icon" ] || fail "Icon=$(key Icon) names no installed icon"
# Rendered with the library desktops draw icons with; mostly opaque means it drew.
rsvg-convert -w 48 -h 48 -o "$root/icon.png" "$icon" || fail "the icon does not render"
coverage=$(convert "$root/icon.png" -alpha extract -format '%[fx:mean]' info:)
awk -v a="$coverage" 'BEGIN { exit !(a > 0.5) }' || fail "the icon is mostly transparent ($coverage)"

# Links to Wine's Tahoma, where fonts-wine puts it, relative within /usr.
for face in tahoma.ttf tahomabd.ttf; do
    [ "$(readlink "$usr/share/fonts/truetype/kelvor/$face")" = "../../../wine/fonts/$face" ] ||
        fail "share/fonts/truetype/kelvor/$face does not lead to Wine's $face"
done

# The release is the build's version, on the day given beside it.
version=$(sed -n 's/^project(Kelvor VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
day=$(sed -n 's/^set(KELVOR_RELEASE_DATE \(.*\))$/\1/p' "$source/CMakeLists.txt")
grep -q "<release version=\"$version\" date=\"$day\"/>" "$usr/share/metainfo/$id.metainfo.xml" ||
    fail "the AppStream release is not $version of $day"
zcat "$usr/share/doc/kelvor/changelog.gz" > "$root/changelog"
[ "$(dpkg-parsechangelog -l "$root/changelog" -S Version)" = "$version" ] || fail "the changelog's version"
[ "$(date -u -d "$(dpkg-parsechangelog -l "$root/changelog" -S Date)" +%F)" = "$day" ] || fail "the changelog's day"

# Each manual page formats without a warning and tells of both files and
# the folder (English, Czech).
for page in man1/Kelvor.1.gz:"WORKING FOLDER" cs/man1/Kelvor.1.gz:"PRACOVNÍ SLOŽKA"; do
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$usr/share/man/${page%%:*}" 2>&1) ||
        fail "man ${page%%:*}"
    for word in kvalifikace.hid .kvalifikace.hid.lock "${page#*:}"; do
        grep -q -F -- "$word" <<< "$text" || fail "${page%%:*} says nothing of $word"
    done
    ! grep -q 'warning' <<< "$text" || fail "${page%%:*}: $(grep warning <<< "$text")"
done

if readelf -d "$usr/bin/Kelvor" | grep -q 'R\(UN\)\?PATH'; then
    fail "the installed program carries a library search path"
fi
echo "installed files: passed"
