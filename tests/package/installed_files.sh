#!/usr/bin/env bash
# What `cmake --install` puts in place: the program, its menu entry, icon,
# AppStream data and font folder and nothing else, each valid and pointing at
# the others.
# Usage: installed_files.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" --prefix /usr > /dev/null
usr="$root/usr"
id=cz.kelvor.Kelvor
expected="bin/Kelvor
share/applications/$id.desktop
share/icons/hicolor/scalable/apps/$id.svg
share/kelvor/fonts/tahoma.ttf
share/kelvor/fonts/tahomabd.ttf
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

# The program's font folder holds links to Wine's Tahoma, where fonts-wine puts it.
for face in tahoma.ttf tahomabd.ttf; do
    [ "$(readlink "$usr/share/kelvor/fonts/$face")" = "/usr/share/wine/fonts/$face" ] ||
        fail "share/kelvor/fonts/$face does not lead to Wine's $face"
done

if readelf -d "$usr/bin/Kelvor" | grep -q 'R\(UN\)\?PATH'; then
    fail "the installed program carries a library search path"
fi
echo "installed files: passed"
