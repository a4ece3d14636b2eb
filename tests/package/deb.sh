#!/usr/bin/env bash
# The Debian package from build to removal: built with CPack, checked by
# lintian, appstreamcli and desktop-file-validate, installed with apt-get, the installed program started by its menu entry's command in an
# empty folder under its own X server with no window manager, ended, and the
# package removed. Installing needs root; without it only the package is
# checked and the test is skipped.
# Usage: deb.sh BUILD_DIR SCREENSHOT_DIR
set -euo pipefail
build=$1
shots=$2
id=cz.kelvor.Kelvor
fonts=/usr/share/fonts/truetype/kelvor
# fontconfig's system cache of that folder, named after it.
fonts_cache=/var/cache/fontconfig/$(printf '%s' $fonts | md5sum | cut -d' ' -f1)
work=$(mktemp -d)
chmod 755 "$work" # apt-get reads a local package as its own unprivileged user
installed=no
owns_font_cache=no
xvfb_pid=""
app_pid=""
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=120 "$@"; }
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    # Never leave the package behind, whatever failed.
    [ "$installed" = yes ] && apt_get purge kelvor > /dev/null 2>&1 || true
    # The cache fontconfig wrote of the folder, should its removal have failed.
    [ "$owns_font_cache" = yes ] && rm -f "$fonts_cache"-* || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
now() { date +%s%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }
is_installed() { dpkg-query -W -f='${Status}' kelvor 2>/dev/null | grep -q 'install ok installed'; }

start=$(now)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
t_build=$(seconds_since "$start")
debs=("$work"/cpack/kelvor_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single kelvor_*.deb"
deb=${debs[0]}
chmod 644 "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvor ] || fail "package name $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<< "$depends" | awk '{ print $1 }')
# The Qt libraries come from the shlibs mechanism; the rest is only opened at
# run time and must be named.
for pkg in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 \
           qt6-qpa-plugins qt6-translations-l10n fonts-wine fontconfig; do
    grep -qx -- "$pkg" <<< "$names" || fail "Depends lacks $pkg"
done
if grep -E -- '-dev$|^(cmake|ninja-build|build-essential|googletest|xvfb)$' <<< "$names"; then
    fail "Depends names build-time packages"
fi
[ "$(field Recommends)" = qt6-wayland ] || fail "Recommends: $(field Recommends), not the Wayland platform plugin"

# Debian's policy, every tag shown. The one informational tag left is a
# false alarm: the program is built with _FORTIFY_SOURCE=2 (hardening.sh
# sees it in the Release build's commands), but no call in it copies into a
# buffer whose size the compiler knows, so none of them became a checked
# one for lintian to find.
allowed_tags='hardening-no-fortify-functions'
lintian --fail-on error,warning --display-info --pedantic "$deb" > "$work/lintian.log" 2> /dev/null ||
    { cat "$work/lintian.log" >&2; fail "lintian"; }
cat "$work/lintian.log"
if grep -v -E "^I: kelvor: ($allowed_tags) " "$work/lintian.log" | grep -q .; then
    fail "lintian tags beyond the explained ones"
fi
dpkg-deb -x "$deb" "$work/contents"
appstreamcli validate --no-net --pedantic "$work/contents/usr/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli validate"
desktop-file-validate "$work/contents/usr/share/applications/$id.desktop" || fail "desktop-file-validate"

[ "$(id -u)" -eq 0 ] || skip "installing the package needs root; only the package was built and checked"
if is_installed; then
    skip "kelvor is already installed here and is left alone; 'apt-get purge kelvor' lets this test run"
fi

# A cache left by an earlier install goes first, so the one found after the
# install is this install's.
rm -f "$fonts_cache"-*
owns_font_cache=yes
installed=yes
start=$(now)
apt_get install "$deb" > "$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install"; }
t_install=$(seconds_since "$start")
is_installed || fail "kelvor is not installed after apt-get install"
desktop=/usr/share/applications/$id.desktop
for file in /usr/bin/Kelvor "$desktop" /usr/share/icons/hicolor/scalable/apps/$id.svg \
            /usr/share/metainfo/$id.metainfo.xml $fonts/tahoma.ttf $fonts/tahomabd.ttf; do
    dpkg -L kelvor | grep -qx "$file" && [ -f "$file" ] || fail "$file is not installed by the package"
done
key() { sed -n "s/^$1=//p" "$desktop"; }
command=$(key Exec)
[ "$(PATH=/usr/bin:/bin command -v "$command")" = /usr/bin/Kelvor ] || fail "Exec=$command does not start /usr/bin/Kelvor"

# Tahoma is among the system's fonts, whose cache fontconfig's trigger
# writes at the installation and a start only reads.
cached_fonts() { HOME="$work/home" fc-cat "$fonts" 2> /dev/null || true; }
grep -q '"tahomabd.ttf"' <<< "$(cached_fonts)" ||
    fail "the install left fontconfig no cache of $fonts: every start would read both Tahoma files"
for face in tahoma.ttf tahomabd.ttf; do
    [ "$(realpath "$fonts/$face")" = "/usr/share/wine/fonts/$face" ] || fail "$fonts/$face does not lead to Wine's"
done
cache_stamp() { stat -c '%i %Y' "$fonts_cache"-* 2> /dev/null; }
installed_cache=$(cache_stamp)

source "$(dirname "$0")/../../tools/xvfb.sh"
start_xvfb "$work" || fail "Xvfb did not start"

# As a menu starts it: by name, in a folder of the user's, with nothing of
# this shell's environment; the folder holds no qualification file.
mkdir "$work/folder" "$work/home"
start=$(now)
(cd "$work/folder" && exec env -i DISPLAY="$DISPLAY" HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    "$command") > "$work/kelvor.log" 2>&1 &
app_pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kvalifikace pracovn' | head -n1) ||
    fail "no main window"
t_window=$(seconds_since "$start")
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvor$' | head -n1) ||
    fail "no message box about the missing file"
[ "$(xdotool getwindowname "$win")" = "$(key Name)" ] || fail "the window title is not the menu entry's name"
xprop -id "$win" WM_CLASS | grep -q "\"$(key StartupWMClass)\"\$" ||
    fail "WM_CLASS $(xprop -id "$win" WM_CLASS) does not match StartupWMClass"
# Qt's Czech texts and Wine's Tahoma are found where the built program finds them.
grep -q '/qtbase_cs\.qm$' "/proc/$app_pid/maps" || fail "Qt's Czech translation is not loaded"
grep -qi '/tahoma[^/]*\.ttf$' "/proc/$app_pid/maps" || fail "no Tahoma face is loaded"
[ "$(cache_stamp)" = "$installed_cache" ] || fail "the start wrote fontconfig's cache of $fonts"

xdotool key --clearmodifiers Return
sleep 0.5
if xwininfo -id "$box" 2>/dev/null | grep -q IsViewable; then fail "the message box is still open"; fi
import -window "$win" "$shots/package-okno.png"

eval "$(xdotool getwindowgeometry --shell "$win")"
click_at "$((X + 507))" "$((Y + 433))" # Konec
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "Konec did not end the program"; fi
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || { cat "$work/kelvor.log" >&2; fail "exit status $status"; }
[ -z "$(ls -A "$work/folder")" ] || fail "the program left files in its folder: $(ls -A "$work/folder")"

start=$(now)
apt_get purge kelvor > "$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get purge"; }
t_remove=$(seconds_since "$start")
installed=no
! is_installed || fail "kelvor is still installed after apt-get purge"
for file in /usr/bin/Kelvor "$desktop"; do
    [ ! -e "$file" ] || fail "$file is left after apt-get purge"
done
[ -z "$(cache_stamp)" ] || fail "apt-get purge left fontconfig's cache of $fonts"
echo "package: cpack ${t_build} s, apt-get install ${t_install} s," \
     "start to window ${t_window} s, apt-get purge ${t_remove} s"
echo "package: passed"
