#!/usr/bin/env bash
# Starts Kelvor.exe in the given working folder, as its shortcut does, under
# an X server of its own, and saves once: Fikar Igor may operate the
# Vrtačka. With no window manager Wine's X window is the client area.
# Usage: save_once.sh TARGET WORKING_FOLDER   (Windows paths)
set -euo pipefail
target=$1
# Without its trailing backslash, which would escape the closing quote Wine
# puts round a path with spaces.
folder=${2%\\}
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    # Kelvor.exe dies with its X server; start.exe is not waited for, in
    # case it hangs.
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; fi
    if [ -n "$app_pid" ]; then kill "$app_pid" 2> /dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/../../tools/xvfb.sh"
start_xvfb "$work" || fail "Xvfb did not start"

wine start /wait /d "$folder" "$target" > "$work/kelvor.log" 2>&1 &
app_pid=$!
# Polled: a search that meets a window Wine is just destroying gives up.
wait_window() {
    local found=""
    for _ in $(seq 600); do
        found=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n1) || true
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    return 1
}
win=$(wait_window '^Kvalifikace pracovn') || fail "no main window"
# An empty Documents\Kelvor: the program says the file is missing.
box=$(wait_window '^Kelvor$') || fail "no message box about the missing file"
# With no window manager nothing gives the box the keyboard, and a key sent
# while it is still coming up is lost.
viewable() { xwininfo -id "$1" 2> /dev/null | grep -q IsViewable; }
for _ in $(seq 50); do
    viewable "$box" || break
    xdotool windowfocus --sync "$box" key --clearmodifiers Return 2> /dev/null || true
    sleep 0.2
done
if viewable "$box"; then fail "the message box stays open"; fi
eval "$(xdotool getwindowgeometry --shell "$win")"
# Points at 96 DPI, scaled to the DPI the program runs at.
click() { click_at "$((X + $1 * WIDTH / 570))" "$((Y + $2 * WIDTH / 570))"; sleep 0.3; }
click $((24 + 16 + 60)) $((45 + 16 + 124))         # Fikar Igor
click $((24 + 264 + 16 + 8)) $((45 + 16 + 70 + 8)) # Vrtačka
click $((24 + 264 + 37)) $((45 + 312 + 12))        # Potvrdit
click $((24 + 426 + 37)) $((45 + 312 + 12))        # Uložit
click $((470 + 37)) $((421 + 12))                  # Konec
for _ in $(seq 100); do kill -0 "$app_pid" 2> /dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2> /dev/null; then fail "Konec did not end the program"; fi
app_pid=""
