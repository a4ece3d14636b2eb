#!/usr/bin/env bash
# The built program under a real X server with no window manager, driven by
# real input events: the everyday use from start to end.
# Usage: e2e.sh KELVOR_BINARY SCREENSHOT_DIR
set -euo pipefail
kelvor=$1
shots=$2
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/../../tools/xvfb.sh"
start_xvfb "$work" || fail "Xvfb did not start"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

shot() { import -window root -crop 1024x600+0+0 "$shots/e2e-$1.png"; }
click() { xdotool mousemove --sync "$((win_x + $1))" "$((win_y + $2))" click 1; sleep 0.3; }

cd "$work"
"$kelvor" > "$work/kelvor.log" 2>&1 &
app_pid=$!

win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kvalifikace pracovn' | head -n1) || fail "no main window"
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvor$' | head -n1) || fail "no message box about the missing file"
eval "$(xdotool getwindowgeometry --shell "$win")"
win_x=$X win_y=$Y
[ "$WIDTH" -eq 570 ] && [ "$HEIGHT" -eq 454 ] || fail "client area is ${WIDTH}x${HEIGHT}"
sleep 1.5
shot missing-file-message
[ ! -e kvalifikace.hid ] || fail "the load created the file"

# Confirm the message with the keyboard, as a person at a kiosk would, and
# go on with the keyboard alone: no click gives the window its focus back.
xdotool key --clearmodifiers Return
sleep 0.5
if xwininfo -id "$box" 2>/dev/null | grep -q IsViewable; then fail "the message box is still open"; fi
[ "$(xdotool getwindowfocus)" = "$win" ] || fail "the keyboard did not come back to the window"

keys() { xdotool key --clearmodifiers --delay 100 "$@"; sleep 0.3; }
keys Down Down Down space                        # Fikar Igor
keys Tab Tab Tab space                           # Vrtačka
shot editing
keys Tab Tab Tab Tab Tab Tab Tab Tab             # Potvrdit
shot focus-on-confirm
# Confirming disables the focused Potvrdit. A Space too many must land on
# Uložit, which saves, not fall through to Konec, which ends the program.
xdotool key --clearmodifiers --delay 150 space space
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "a double Space on Potvrdit ended the program"
[ -f kvalifikace.hid ] || fail "the second Space did not save"
expected=$(mktemp)
head -c 441 /dev/zero > "$expected"
printf '\001' | dd of="$expected" bs=1 seek=$((21 * 3 + 2)) conv=notrunc status=none
cmp kvalifikace.hid "$expected" || fail "the saved file is not the expected 441 bytes"
rm -f "$expected"
shot saved

click $((24 + 37)) $((421 + 12))                # Přehled
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Ulo.* p.*ehled$' | head -n1) || fail "no save dialog"
sleep 0.5
shot report-dialog
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$work/prehled.txt"
xdotool key --clearmodifiers Return
for _ in $(seq 50); do [ -s prehled.txt ] && break; sleep 0.1; done
[ "$(wc -l < prehled.txt)" -eq 13 ] || fail "the report has $(wc -l < prehled.txt) lines"
grep -q '^ \{10\}Fikar Igor \{17\}X \{3\}' prehled.txt || fail "the report lacks Fikar Igor's mark"
shot report-written

# Back from the dialog, the keyboard works again: from Přehled, one step
# back to Konec and Space.
keys shift+Tab space
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "Konec did not end the program"; fi
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
echo "e2e: passed"
