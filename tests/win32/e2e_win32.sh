#!/usr/bin/env bash
# The real Kelvor.exe under Wine on an X server with no window manager,
# driven by real input (XTEST: xdotool mousemove/click and key without
# --window), its results read from the files it writes and from
# kelvor_probe, which reads the controls over plain window messages.
# Never BM_CLICK: under Wine it reaches boxes inside a disabled group, so it
# proves nothing about what a person can do.
#
# Usage: e2e_win32.sh SCENARIO KELVOR_EXE PROBE_EXE SCREENSHOT_DIR
# Run from tools/test-windows.sh, it uses that run's prefix and display;
# run on its own, it makes both for itself.
set -euo pipefail
scenario=$1
kelvor=$2
probe_exe=$3
shots=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
app_pid=""
second_pid=""
xvfb_pid=""
own_wine=0
# How Wine's programs are started: as this user, or as a reader who may
# only read the data file (read-only).
run_wine=(wine)
reader=()
cleanup() {
    [ -z "${PROBE_PID:-}" ] || kill "$PROBE_PID" 2>/dev/null || true
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
    if [ -n "$second_pid" ] && kill -0 "$second_pid" 2>/dev/null; then kill "$second_pid" 2>/dev/null || true; fi
    [ ${#reader[@]} -eq 0 ] || "${reader[@]}" wineserver -k 2>/dev/null || true
    if [ "$own_wine" = 1 ]; then
        wineserver -k 2>/dev/null || true
        [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    elif [ "$scenario" = layout192 ]; then
        set_wine_dpi 96 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL ($scenario): $*" >&2
    [ -s "$work/state" ] && { echo "--- last state:" >&2; cat "$work/state" >&2; }
    shot "failed-$scenario" 2>/dev/null || true
    exit 1
}

source "$here/wine_prefix.sh"
source "$here/../../tools/xvfb.sh"
ensure_wine_env "$work" || fail "no Wine environment"
export WINEDEBUG=-all
mkdir "$work/run"
cd "$work/run"

# probe COMMAND...: the probe's answer, its exit code the command's. One
# probe answers the whole scenario (kelvor_probe serve): a Wine start for
# each question cost a quarter of a second and most of the test's processor
# time. A probe that stops answering is ended and the next question starts
# another.
probe() {
    if [ -z "${PROBE_PID:-}" ]; then
        coproc PROBE { exec "${run_wine[@]}" "$probe_exe" serve 2>/dev/null; }
    fi
    printf '%s\n' "$*" >&"${PROBE[1]}" || { end_probe; return 1; }
    local line
    while IFS= read -r -t 90 line <&"${PROBE[0]}"; do
        case $line in
        "end "*) return "${line#end }" ;;
        *) printf '%s\n' "$line" ;;
        esac
    done
    end_probe
    return 1
}
end_probe() {
    [ -n "${PROBE_PID:-}" ] || return 0
    kill "$PROBE_PID" 2>/dev/null || true
    wait "$PROBE_PID" 2>/dev/null || true
    unset PROBE_PID
}
shot() { import -window root -crop "${shot_size:-1024x600}+0+0" "$shots/e2e-win32-$1.png"; }

# state: reads every control once into $work/state.
# state: the controls as the probe reads them, into $work/state. A probe
# that Wine failed to start, or that ran while the window was between two
# states, is asked again.
state() {
    for _ in 1 2 3; do
        probe state > "$work/state" 2>/dev/null || true
        grep -q '^window visible=' "$work/state" && return 0
        sleep 0.3
    done
    echo "the probe read no window (3 tries)" >&2
}
# field NAME KEY: KEY's value on NAME's line of the last state.
field() {
    awk -v n="$1" -v k="$2" '$1 == "control" && $2 == n {
        for (i = 3; i <= NF; ++i) if (index($i, k "=") == 1) { print substr($i, length(k) + 2); exit } }' "$work/state"
}
focus() { awk '$1 == "focus" { print $2 }' "$work/state"; }
expect() { # NAME KEY VALUE
    local got
    got=$(field "$1" "$2")
    [ "$got" = "$3" ] || fail "$1 $2 is '$got', expected '$3'"
}
expect_focus() {
    [ "$(focus)" = "$1" ] || fail "the keyboard is on '$(focus)', expected '$1'"
}
# expect_focus_after_activation NAME: Wine activates the window in its own
# time after a click, later when the machine is busy; the keyboard must
# then be on NAME.
expect_focus_after_activation() {
    for _ in $(seq 20); do
        state
        [ "$(focus)" = "$1" ] && return 0
        sleep 0.25
    done
    expect_focus "$1"
}
# click NAME: a real click in the middle of the control.
click() {
    local centre
    centre=$(field "$1" centre)
    [ -n "$centre" ] || fail "no control $1"
    click_at "${centre%,*}" "${centre#*,}"
    sleep 0.4
}
key() { xdotool key "$@"; sleep 0.4; }

running() { kill -0 "$app_pid" 2>/dev/null; }
start() {
    "${run_wine[@]}" "$kelvor" > "$work/kelvor.log" 2>&1 &
    app_pid=$!
    probe wait 60 || fail "no main window"
}
# dialogs: the program's open boxes and dialogs into $work/boxes.
dialogs() { probe boxes > "$work/boxes" 2>/dev/null || true; }
wait_dialog() { # TITLE
    for _ in $(seq 40); do
        dialogs
        grep -q "^dialog .* title=$1\$" "$work/boxes" && return 0
        sleep 0.25
    done
    cat "$work/boxes" >&2
    fail "no dialog titled '$1'"
}
no_dialog() {
    sleep 0.5
    dialogs
    if grep -q '^dialog' "$work/boxes"; then cat "$work/boxes" >&2; fail "a dialog is open"; fi
}
# box_over_window: the box's middle lies inside the main window.
box_over_window() {
    local box main
    box=$(awk '$1 == "dialog" { for (i = 2; i <= NF; ++i) if ($i ~ /^rect=/) print substr($i, 6) }' "$work/boxes" | head -n1)
    main=$(awk '$1 == "window" { for (i = 2; i <= NF; ++i) if ($i ~ /^screen=/) print substr($i, 8) }' "$work/state")
    [ -n "$box" ] && [ -n "$main" ] || fail "no box or window rectangle"
    IFS=, read -r bl bt bw bh <<< "$box"
    IFS=, read -r ml mt mw mh <<< "$main"
    local cx=$((bl + bw / 2)) cy=$((bt + bh / 2))
    [ "$cx" -gt "$ml" ] && [ "$cx" -lt $((ml + mw)) ] && [ "$cy" -gt "$mt" ] && [ "$cy" -lt $((mt + mh)) ] \
        || fail "the box ($box) is not over the window ($main)"
}
# press_ok: a real click on the box's OK button.
press_ok() {
    local centre
    centre=$(awk '/class=Button/ && /text=OK$/ { for (i = 1; i <= NF; ++i) if ($i ~ /^centre=/) print substr($i, 8) }' \
        "$work/boxes" | head -n1)
    [ -n "$centre" ] || fail "no OK button"
    click_at "${centre%,*}" "${centre#*,}"
    sleep 0.5
}
# expect_ended HOW: the program is gone after HOW (Konec pressed somehow).
expect_ended() {
    for _ in $(seq 100); do running || break; sleep 0.1; done
    # Wine's exit codes say nothing reliable; the process must be gone.
    if running; then fail "$1 did not end the process"; fi
    app_pid=""
}
quit_by_button() {
    state
    click btnKonec
    expect_ended Konec
}
# file_with CELL=VALUE...: a 441-byte qualification file, "r,c=v" each.
file_with() {
    head -c 441 /dev/zero > kvalifikace.hid
    local cell r c v
    for cell in "$@"; do
        r=${cell%%,*}; c=${cell#*,}; c=${c%%=*}; v=${cell#*=}
        printf "\\$(printf %03o "$v")" | dd of=kvalifikace.hid bs=1 seek=$((21 * r + c)) conv=notrunc status=none
    done
}
cell() { od -An -tu1 -j $((21 * $1 + $2)) -N1 kvalifikace.hid | tr -d ' '; }
all_boxes() { # EXPECTED: ten digits, one per box
    local c=0 want got=""
    for id in Soustruh Horizontka Vrtacka Hoblovka Bruska Laser1 Laser2 Trumatic Velke_nuzky Male_nuzky; do
        got+=$(field "$id" check)
    done
    [ "$got" = "$1" ] || fail "the boxes show $got, expected $1"
}
all_boxes_enabled() { # 0 or 1
    for id in Soustruh Horizontka Vrtacka Hoblovka Bruska Laser1 Laser2 Trumatic Velke_nuzky Male_nuzky; do
        expect "$id" enabled "$1"
    done
}
tab_to() { # NAME: Tab until the keyboard is there
    for _ in $(seq 20); do
        key Tab
        state
        [ "$(focus)" = "$1" ] && return 0
    done
    fail "Tab never reached $1"
}
buttons() { # Potvrdit Vratit Ulozit as three digits
    local got
    got=$(field btnPotvrdit enabled)$(field btnVratit enabled)$(field btnUlozit enabled)
    [ "$got" = "$1" ] || fail "Potvrdit/Vrátit/Uložit enabled $got, expected $1"
}

# wait_boxes EXPECTED: until the boxes show EXPECTED (as all_boxes), for
# a window that refreshes in its own time after it is activated.
wait_boxes() {
    local got=""
    for _ in $(seq 20); do
        state
        got=""
        for id in Soustruh Horizontka Vrtacka Hoblovka Bruska Laser1 Laser2 Trumatic Velke_nuzky Male_nuzky; do
            got+=$(field "$id" check)
        done
        [ "$got" = "$1" ] && return 0
        sleep 0.25
    done
    fail "the boxes show $got, expected $1"
}

# start_with_a_change: Kelvor on a file with [20][20] set, Fikar Igor's
# Vrtačka confirmed, Mádlová Iva selected.
start_with_a_change() {
    file_with 20,20=1
    start
    no_dialog
    state
    click "rgPracovnici[3]"
    click Vrtacka
    click btnPotvrdit
    click "rgPracovnici[5]"
}
# start_second: another Kelvor on the same folder, its window in front.
start_second() {
    wine "$kelvor" > "$work/second.log" 2>&1 &
    second_pid=$!
    for _ in $(seq 100); do
        [ "$(xdotool search --onlyvisible --name '^Kvalifikace pracovn' | wc -l)" -ge 2 ] && break
        sleep 0.2
    done
    sleep 1
}
# end_second: Konec in the second Kelvor, which is in front; the first is
# in front again.
end_second() {
    state
    click btnKonec
    for _ in $(seq 100); do kill -0 "$second_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$second_pid" 2>/dev/null; then fail "Konec did not end B"; fi
    second_pid=""
    sleep 0.5
}

case "$scenario" in
missing-file)
    # The box over the already visible window, once; nothing created.
    start
    wait_dialog Kelvor
    state
    grep -q '^window visible=1' "$work/state" || fail "the window is not visible behind the box"
    grep -q 'owner=main' "$work/boxes" || fail "the box does not belong to the window"
    box_over_window
    grep -q 'text=Soubor s kompetencemi neexistuje$' "$work/boxes" || fail "wrong text"
    if grep -q 'icon=1' "$work/boxes"; then fail "the missing-file box has an icon"; fi
    sleep 1
    shot missing-file
    [ ! -e kvalifikace.hid ] || fail "the load created the file"
    press_ok
    no_dialog
    state
    for i in 0 1 2 3 4 5 6 7 8 9; do expect "rgPracovnici[$i]" check 0; done
    all_boxes 0000000000
    all_boxes_enabled 0
    expect gbStroje enabled 0
    buttons 000
    expect btnPrehled enabled 1
    expect btnKonec enabled 1
    # A real click on a box of the locked group changes nothing.
    click Vrtacka
    state
    expect Vrtacka check 0
    quit_by_button
    [ ! -e kvalifikace.hid ] || fail "ending created the file"
    ;;
save-read-error)
    # The file cannot be read at the save (a folder has taken its place):
    # the error box, nothing written, Uložit still usable; once the file
    # is back, with another program's cell in it, the save keeps that cell.
    file_with 1,0=1
    start
    no_dialog
    state
    click "rgPracovnici[3]"
    state
    click Vrtacka
    click btnPotvrdit
    state
    buttons 001
    mv kvalifikace.hid "$work/aside"
    mkdir kvalifikace.hid
    click btnUlozit
    wait_dialog Kelvor
    grep -q 'text=File access denied\.$' "$work/boxes" || fail "wrong error text"
    grep -q 'icon=1' "$work/boxes" || fail "the error box has no error icon"
    sleep 1
    shot save-read-error
    press_ok
    no_dialog
    [ -d kvalifikace.hid ] || fail "the failed save replaced the folder"
    state
    buttons 001
    rmdir kvalifikace.hid
    mv "$work/aside" kvalifikace.hid
    printf '\001' | dd of=kvalifikace.hid bs=1 seek=$((21 * 7 + 1)) conv=notrunc status=none
    click btnUlozit
    no_dialog
    state
    buttons 000
    [ "$(cell 1 0)$(cell 7 1)$(cell 3 2)" = 111 ] || fail "the save wrote $(cell 1 0)$(cell 7 1)$(cell 3 2)"
    quit_by_button
    ;;
edit-save)
    # Worker 1 may run the lathe; the grinder is greyed; [20][20] is outside
    # every control.
    file_with 1,0=1 1,4=2 20,20=1
    cp kvalifikace.hid "$work/before"
    start
    no_dialog
    state
    click "rgPracovnici[1]"
    state
    expect "rgPracovnici[1]" check 1
    all_boxes 1000200000
    all_boxes_enabled 1
    expect gbStroje enabled 1
    buttons 110
    click Bruska
    state
    expect Bruska check 1           # greyed -> checked
    click Bruska
    state
    expect Bruska check 0           # checked -> unchecked
    click Bruska
    click Vrtacka
    state
    all_boxes 1010100000
    shot editing
    click btnVratit
    state
    all_boxes 1000200000            # back to the stored row
    buttons 110
    click Bruska
    click Vrtacka
    click btnPotvrdit
    state
    all_boxes 1010100000
    buttons 001
    expect gbStroje enabled 0
    all_boxes_enabled 0
    expect_focus btnUlozit          # not Konec
    click Bruska                    # locked: a real click does nothing
    state
    expect Bruska check 1
    # A click on the selected worker raises nothing: the group stays locked.
    click "rgPracovnici[1]"
    state
    expect gbStroje enabled 0
    expect_focus "rgPracovnici[1]"
    # The arrow keys move the selection, and each move shows that row.
    key Down
    state
    expect "rgPracovnici[2]" check 1
    expect "rgPracovnici[1]" check 0
    expect gbStroje enabled 1
    all_boxes 0000000000
    buttons 111
    key Up
    state
    expect "rgPracovnici[1]" check 1
    all_boxes 1010100000            # the confirmed row
    # Save: 441 bytes, the confirmed row, the rest as it was.
    click btnUlozit
    state
    expect btnUlozit enabled 0
    [ "$(stat -c %s kvalifikace.hid)" -eq 441 ] || fail "the file has $(stat -c %s kvalifikace.hid) bytes"
    expected=$work/expected
    cp "$work/before" "$expected"
    printf '\001' | dd of="$expected" bs=1 seek=$((21 * 1 + 2)) conv=notrunc status=none
    printf '\001' | dd of="$expected" bs=1 seek=$((21 * 1 + 4)) conv=notrunc status=none
    cmp kvalifikace.hid "$expected" || fail "the saved file differs from the expected 441 bytes"
    [ "$(cell 20 20)" = 1 ] || fail "cell [20][20] was lost"
    shot saved
    quit_by_button
    ;;
read-error)
    # A 0-byte file: error 100 in the error box, with its icon.
    : > kvalifikace.hid
    start
    wait_dialog Kelvor
    grep -q 'text=Read beyond end of file\.$' "$work/boxes" || fail "wrong error text"
    grep -q 'icon=1' "$work/boxes" || fail "the error box has no error icon"
    state
    box_over_window
    sleep 1
    shot read-error
    press_ok
    no_dialog
    [ ! -s kvalifikace.hid ] || fail "the load wrote the file"
    quit_by_button
    ;;
report)
    file_with 20,20=1
    start
    no_dialog
    state
    # A confirmed change that is not saved shows in the report.
    click "rgPracovnici[7]"
    click Soustruh
    click btnPotvrdit
    click btnPrehled
    wait_dialog 'Ulož přehled'
    sleep 1
    shot report-dialog
    grep -q '^    item 0 selected text=Textové soubory (\*\.txt)$' "$work/boxes" || fail "first filter"
    grep -q '^    item 1 text=Všechny soubory (\*\.\*)$' "$work/boxes" || fail "second filter"
    [ "$(grep -c '^    item ' "$work/boxes")" -ge 2 ] || fail "no filters"
    # The proposed name, the current directory and \kelvor.txt: the
    # dialog opens in that folder with that name, and accepting it as it is
    # writes the report there.
    grep -q ' id=1152 class=Edit .*text=kelvor.txt$\| class=Edit .*text=kelvor.txt$' "$work/boxes" \
        || fail "the file name field does not propose kelvor.txt"
    key Return
    for _ in $(seq 50); do [ -s kelvor.txt ] && break; sleep 0.1; done
    [ -s kelvor.txt ] || fail "accepting the proposal wrote no kelvor.txt in the current directory"
    no_dialog
    # Again: choose the second filter and type a name without an extension.
    state
    click btnPrehled
    wait_dialog 'Ulož přehled'
    grep -q '^    item 0 selected text=Textové soubory' "$work/boxes" || fail "the first filter is not offered again"
    # The file type list is cmb1 (1136) in every Explorer-style dialog.
    combo=$(awk '/ id=1136 class=ComboBox/ { for (i = 1; i <= NF; ++i) if ($i ~ /^centre=/) print substr($i, 8) }' "$work/boxes" | head -n1)
    [ -n "$combo" ] || fail "no filter list"
    click_at "${combo%,*}" "${combo#*,}"
    sleep 0.5
    key Down
    key Return
    dialogs
    grep -q '^    item 1 selected text=Všechny soubory' "$work/boxes" || fail "the second filter was not chosen"
    edit=$(awk '/class=Edit/ && /visible=1/ && /text=kelvor.txt$/ { for (i = 1; i <= NF; ++i) if ($i ~ /^centre=/) print substr($i, 8) }' "$work/boxes" | head -n1)
    [ -n "$edit" ] || fail "no file name field"
    click_at "${edit%,*}" "${edit#*,}"
    key End shift+Home
    xdotool type --delay 30 prehled
    key Return
    for _ in $(seq 50); do [ -s prehled ] && break; sleep 0.1; done
    [ -f prehled ] || { ls -la >&2; fail "no file named exactly 'prehled'"; }
    [ ! -e prehled.txt ] && [ ! -e prehled.TXT ] || fail "an extension was added"
    # The bytes: Windows-1250, CR LF, 13 lines, Řezníček's lathe marked.
    {
        printf '%20s' ''
        for id in Soustr Horizo Vrtack Hoblov Bruska Laser1 Laser2 Trumat Velke_ Male_n; do printf '%s ' "$id"; done
        printf '\r\n%s\r\n' "$(printf '=%.0s' $(seq 90))"
        for name in 'Bělohrad Ota' 'Cejnarová Lída' 'Čermák Vít' 'Fikar Igor' 'Grulich Milan' 'Mádlová Iva' \
                    'Nedbal Petr' 'Řezníček Tomáš' 'Tichánek Oldřich' 'Vašíček Libor'; do
            printf '%*s%s' $((20 - ${#name})) '' "$name"
            if [ "$name" = 'Řezníček Tomáš' ]; then printf '   X   '; else printf '       '; fi
            printf '%63s\r\n' ''
        done
        printf '%s\r\n' "$(printf '=%.0s' $(seq 90))"
    } | iconv -f UTF-8 -t CP1250 > "$work/expected-report"
    for report in kelvor.txt prehled; do
        cmp "$report" "$work/expected-report" || { od -c "$report" | head -20 >&2; fail "the bytes of $report differ"; }
    done
    [ "$(grep -c $'\r$' prehled)" -eq 13 ] && [ "$(wc -l < prehled)" -eq 13 ] || fail "not 13 CR LF lines"
    # The filter chosen last is offered again; cancelling writes nothing.
    state
    click btnPrehled
    wait_dialog 'Ulož přehled'
    grep -q '^    item 1 selected text=Všechny soubory' "$work/boxes" || fail "the last filter was not kept"
    key Escape
    no_dialog
    [ "$(ls | sort | tr '\n' ' ')" = "kelvor.txt kvalifikace.hid prehled " ] || fail "cancelling wrote something: $(ls)"
    quit_by_button
    ;;
layout96)
    file_with
    start
    no_dialog
    probe tahoma > "$work/tahoma" || { cat "$work/tahoma" >&2; fail "Tahoma is not what the system gives"; }
    probe layout 96 > "$work/layout" || { grep -v '^ok' "$work/layout" >&2; fail "the layout differs at 96 DPI"; }
    grep -q 'awareness per-monitor' "$work/layout" || fail "the window is not per-monitor DPI aware"
    state
    grep -q 'client=570x454 ' "$work/state" || fail "client area at 96 DPI"
    # No default button, one tab stop for the workers, boxes three-state.
    for b in btnPotvrdit btnVratit btnUlozit btnKonec btnPrehled; do expect $b type 0; done
    expect "rgPracovnici[0]" type 9
    expect Soustruh type 5
    [ "$(grep -c '^control rgPracovnici\[.*tabstop=1' "$work/state")" -eq 1 ] || fail "the worker list is not one tab stop"
    # The colours as painted, inside each coloured area.
    sleep 1
    shot layout96
    origin=$(awk '$1 == "window" { for (i = 2; i <= NF; ++i) if ($i ~ /^origin=/) print substr($i, 8) }' "$work/state")
    ox=${origin%,*} oy=${origin#*,}
    # pixel X Y: the colour at client point X,Y of the screenshot.
    pixel() { convert "$shots/e2e-win32-layout96.png" -format "%[pixel:p{$(($1 + ox)),$(($2 + oy))}]" info:; }
    colour_at() { # X Y R,G,B WHAT
        local got
        got=$(pixel "$1" "$2")
        [ "$got" = "srgb($3)" ] || fail "$4 is $got at $1,$2, expected srgb($3)"
    }
    colour_at 5 5 240,240,240 "the window (clBtnFace)"
    colour_at 30 392 192,220,192 "the panel (clMoneyGreen)"
    colour_at $((24 + 16 + 200)) $((45 + 16 + 300)) 166,202,240 "the worker list (clSkyBlue)"
    colour_at $((24 + 16 + 4)) $((45 + 16 + 12)) 166,202,240 "the worker list's inside, above its entries"
    colour_at $((24 + 264 + 200)) $((45 + 16 + 260)) 215,228,242 "the machine group (clGradientInactiveCaption)"
    colour_at $((24 + 264 + 120)) $((45 + 16 + 30)) 215,228,242 "the machine group beside its boxes"
    quit_by_button
    ;;
layout192)
    set_wine_dpi 192
    file_with
    start
    no_dialog
    probe layout 192 > "$work/layout" || { grep -v '^ok' "$work/layout" >&2; fail "the layout is not twice the table at 192 DPI"; }
    # The rectangles prove the DPI; Wine answers GetDpiForWindow on another
    # process's window with the asking process's view, so only the
    # awareness is read from there.
    grep -q 'awareness per-monitor' "$work/layout" || fail "not per-monitor DPI aware: $(tail -n1 "$work/layout")"
    state
    grep -q 'client=1140x908 ' "$work/state" || fail "client area at 192 DPI"
    sleep 1
    shot_size=1200x1000 shot dpi192
    quit_by_button
    set_wine_dpi 96
    ;;
enter)
    # Enter and the keypad's Enter press the focused button as a click does,
    # however the keyboard got there; the boxes and the save dialog still
    # take Enter as their answer.
    file_with 3,0=1
    start
    no_dialog
    state
    click "rgPracovnici[3]"
    click Vrtacka
    tab_to btnVratit
    key Return
    state
    all_boxes 1000000000
    expect_focus btnVratit
    buttons 110
    # Potvrdit hands the keyboard to Uložit, where Enter saves.
    click Vrtacka
    tab_to btnPotvrdit
    key Return
    state
    expect_focus btnUlozit
    buttons 001
    [ "$(cell 3 2)" = 0 ] || fail "saved before Uložit"
    key KP_Enter
    state
    expect btnUlozit enabled 0
    expect_focus "rgPracovnici[3]"
    [ "$(cell 3 2)" = 1 ] || fail "Enter on Uložit did not save"
    cp kvalifikace.hid "$work/saved"
    # Přehled onto the data file: refused in the error box, which Enter
    # closes; the keyboard is back on Přehled.
    tab_to btnPrehled
    key Return
    wait_dialog 'Ulož přehled'
    edit=$(awk '/class=Edit/ && /visible=1/ && /text=kelvor.txt$/ { for (i = 1; i <= NF; ++i) if ($i ~ /^centre=/) print substr($i, 8) }' "$work/boxes" | head -n1)
    [ -n "$edit" ] || fail "no file name field"
    click_at "${edit%,*}" "${edit#*,}"
    key End shift+Home
    xdotool type --delay 30 KVALIFIKACE.HID
    key Return
    wait_dialog Kelvor
    grep -q 'text=File access denied\.$' "$work/boxes" || { cat "$work/boxes" >&2; fail "no error 5"; }
    key Return
    no_dialog
    cmp kvalifikace.hid "$work/saved" || fail "the report reached the data file"
    # Wine with no window manager activates no window when a box closes; a
    # click on the heading activates the window, and the keyboard is back
    # where it was.
    click lblNadpis
    expect_focus_after_activation btnPrehled
    key Return
    wait_dialog 'Ulož přehled'
    key Return
    for _ in $(seq 50); do [ -s kelvor.txt ] && break; sleep 0.1; done
    [ "$(stat -c %s kelvor.txt)" -eq 1196 ] || fail "Enter in the dialog wrote no report"
    no_dialog
    click lblNadpis
    expect_focus_after_activation btnPrehled
    key shift+Tab
    state
    expect_focus btnKonec
    key Return
    expect_ended "Enter on Konec"
    ;;
keyboard)
    file_with
    start
    no_dialog
    state
    click "rgPracovnici[3]"
    state
    expect_focus "rgPracovnici[3]"
    # Tab order: the window's controls in the table's order, the worker
    # list as one stop, disabled Uložit left out.
    for want in Soustruh Horizontka Vrtacka Hoblovka Bruska Laser1 Laser2 Trumatic Velke_nuzky Male_nuzky \
                btnPotvrdit btnVratit btnKonec btnPrehled "rgPracovnici[3]"; do
        key Tab
        state
        expect_focus "$want"
    done
    key shift+Tab
    state
    expect_focus btnPrehled
    key Tab
    # Space on a box toggles it; Space on Potvrdit confirms and the keyboard
    # goes to Uložit, not down the chain to Konec.
    key Tab Tab Tab
    state
    expect_focus Vrtacka
    key space
    state
    expect Vrtacka check 1
    key Tab Tab Tab Tab Tab Tab Tab Tab
    state
    expect_focus btnPotvrdit
    key space
    state
    running || fail "the program ended"
    expect_focus btnUlozit
    buttons 001
    [ "$(cell 3 2)" = 0 ] || fail "saved before Uložit"
    key space
    state
    expect btnUlozit enabled 0
    expect_focus "rgPracovnici[3]"
    [ "$(cell 3 2)" = 1 ] || fail "Space on Uložit did not save"
    # Two quick Spaces on Potvrdit: confirm, then save; never Konec.
    click "rgPracovnici[4]"
    click Bruska
    state
    key Tab Tab Tab Tab Tab Tab
    state
    expect_focus btnPotvrdit
    xdotool key --delay 150 space space
    sleep 1
    running || fail "two Spaces on Potvrdit ended the program"
    state
    expect_focus "rgPracovnici[4]"
    expect btnUlozit enabled 0
    [ "$(cell 4 4)" = 1 ] && [ "$(cell 3 2)" = 1 ] || fail "the second Space did not save"
    [ "$(stat -c %s kvalifikace.hid)" -eq 441 ] || fail "the file is not 441 bytes"
    # Konec by keyboard ends the program.
    key shift+Tab
    state
    expect_focus btnPrehled
    key shift+Tab
    state
    expect_focus btnKonec
    key space
    expect_ended "Space on Konec"
    ;;
two-windows)
    # Two people on one file: A confirms a change and leaves a tick
    # unconfirmed; B, started on the same file, saves changes of its own and
    # ends; A saves. The file keeps both; A's unconfirmed tick stays on
    # screen beside B's cell in the box A never clicked, and Vrátit shows
    # the saved row. The probe reads the topmost window, so B is driven
    # while it is in front and A once B has ended.
    start_with_a_change
    click Laser1
    start_second
    state
    expect "rgPracovnici[5]" check 0    # B's window, nobody selected yet
    click "rgPracovnici[5]"
    click Soustruh
    click btnPotvrdit
    click "rgPracovnici[3]"
    click Bruska
    click btnPotvrdit
    click btnUlozit
    [ "$(cell 5 0)$(cell 3 4)$(cell 3 2)$(cell 20 20)" = 1101 ] || fail "B's save wrote the wrong cells"
    shot two-windows-b-saved
    end_second
    state
    expect "rgPracovnici[5]" check 1    # A's window again
    wait_boxes 1000010000               # B's Soustruh beside A's unconfirmed Laser1
    click btnUlozit
    state
    expect btnUlozit enabled 0
    all_boxes 1000010000                # A's unconfirmed Laser1, as it was
    [ "$(cell 5 0)$(cell 3 4)$(cell 3 2)$(cell 20 20)$(cell 5 5)" = 11110 ] \
        || fail "A's save lost a change: $(od -An -tu1 kvalifikace.hid | tr -s ' ')"
    [ "$(stat -c %s kvalifikace.hid)" -eq 441 ] || fail "the file is not 441 bytes"
    shot two-windows-a-saved
    click btnVratit
    state
    all_boxes 1000000000                # B's Soustruh, merged in
    click "rgPracovnici[3]"
    state
    all_boxes 0010100000
    quit_by_button
    ;;
others-saved)
    # Two people on one file, and A never saves: B saves Čermák Vít's
    # Bruska and Mádlová Iva's Soustruh, then ends. A, in front again, shows
    # Mádlová Iva's row with B's cell; selecting Čermák Vít shows his; A's
    # report holds both beside A's own confirmed Vrtačka of Fikar Igor, and
    # the file stays as B saved it.
    start_with_a_change
    state
    all_boxes 0000000000
    start_second
    state
    expect "rgPracovnici[5]" check 0    # B's window, nobody selected yet
    click "rgPracovnici[2]"
    click Bruska
    click btnPotvrdit
    click "rgPracovnici[5]"
    click Soustruh
    click btnPotvrdit
    click btnUlozit
    [ "$(cell 2 4)$(cell 5 0)$(cell 3 2)$(cell 20 20)" = 1101 ] || fail "B's save wrote the wrong cells"
    cp kvalifikace.hid "$work/saved-by-b"
    shot others-saved-b-saved
    end_second
    expect_focus_after_activation "rgPracovnici[5]"
    state
    expect "rgPracovnici[5]" check 1    # A's window again
    all_boxes 1000000000                # B's Soustruh, on coming back
    buttons 111
    shot others-saved-a-activated
    click "rgPracovnici[2]"
    state
    all_boxes 0000100000                # B's Bruska
    shot others-saved-a-selected
    click btnPrehled
    wait_dialog 'Ulož přehled'
    key Return
    for _ in $(seq 50); do [ -s kelvor.txt ] && break; sleep 0.1; done
    [ -s kelvor.txt ] || fail "no report"
    no_dialog
    LC_ALL=C grep -q '^ \{10\}Fikar Igor \{17\}X ' kelvor.txt || fail "A's report lacks its own change"
    LC_ALL=C grep -q '^ \{10\}.erm.k V.t \{31\}X ' kelvor.txt || fail "A's report lacks B's Bruska"
    LC_ALL=C grep -q '^ \{9\}M.dlov. Iva   X ' kelvor.txt || fail "A's report lacks B's Soustruh"
    cmp kvalifikace.hid "$work/saved-by-b" || fail "A wrote the file without a save"
    state
    all_boxes 0000100000
    buttons 111
    quit_by_button
    ;;
same-worker)
    # Two people on one worker: A ticks Cejnarová Lída's Vrtačka and leaves
    # it unconfirmed; B ticks her Hoblovka, confirms, saves and ends. A, in
    # front again, shows B's Hoblovka beside its own Vrtačka, and A's save
    # keeps both.
    file_with 20,20=1
    start
    no_dialog
    state
    click "rgPracovnici[1]"
    click Vrtacka
    state
    all_boxes 0010000000
    start_second
    state
    expect "rgPracovnici[1]" check 0    # B's window, nobody selected yet
    click "rgPracovnici[1]"
    click Hoblovka
    click btnPotvrdit
    click btnUlozit
    [ "$(cell 1 3)$(cell 1 2)$(cell 20 20)" = 101 ] || fail "B's save wrote the wrong cells"
    shot same-worker-b-saved
    end_second
    expect_focus_after_activation Vrtacka
    expect "rgPracovnici[1]" check 1    # A's window again
    wait_boxes 0011000000               # B's Hoblovka beside A's own Vrtačka
    shot same-worker-a-activated
    click btnPotvrdit
    click btnUlozit
    state
    expect btnUlozit enabled 0
    cp kvalifikace.hid "$work/saved"
    file_with 1,2=1 1,3=1 20,20=1
    cmp "$work/saved" kvalifikace.hid || fail "A's save lost a cell: $(od -An -tu1 "$work/saved" | tr -s ' ')"
    shot same-worker-a-saved
    quit_by_button
    ;;
read-only)
    # A user who may only read the file: it is somebody else's, marked
    # read-only (Wine keeps the attribute as a mode without write bits),
    # in a folder everybody may add files to. Wine run as root writes such
    # a file all the same, so when run as root Kelvor, its Wine and the
    # probe that reads its windows run as nobody, in a copy of the prefix
    # of their own. The start reads the file without a box, Cejnarová
    # Lída's boxes show her cells, and a save is refused with error 5, the
    # file as it was and Uložit still usable.
    file_with 1,0=1 1,4=2 6,6=1
    wine cmd /c attrib +r kvalifikace.hid > /dev/null 2>&1 || fail "attrib did not mark the file read-only"
    cp kvalifikace.hid "$work/before"
    chmod 0777 .
    chmod 0711 "$work"
    if [ "$(id -u)" = 0 ]; then
        # A prefix whose registry is on disk (a running server keeps it in
        # memory): the run's template, or this test's own once its server
        # has written it out on ending.
        if [ -n "${KELVOR_TEMPLATE:-}" ]; then
            template=$KELVOR_TEMPLATE
        elif [ "$own_wine" = 1 ]; then
            wineserver -k
            template=$WINEPREFIX
        else
            fail "no prefix with its registry on disk to copy for the reader"
        fi
        mkdir -m 0700 "$work/reader-home" "$work/reader-wine"
        cp -a "$template/." "$work/reader-wine"
        rm -f "$work/reader-wine/wineserver"      # the way to root's server
        chown -R nobody "$work/reader-home" "$work/reader-wine"
        reader=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups
                env HOME="$work/reader-home" WINEPREFIX="$work/reader-wine")
        run_wine=("${reader[@]}" wine)
        "${reader[@]}" test -r kvalifikace.hid || fail "the reader cannot read the file"
        if "${reader[@]}" test -w kvalifikace.hid; then fail "the reader may write the file"; fi
        (
            export WINEPREFIX=$work/reader-wine
            wine() { "${reader[@]}" wine "$@"; }
            prepare_wine_prefix
        ) || fail "the reader's prefix was not readied"
    fi
    "${run_wine[@]}" cmd /c attrib kvalifikace.hid > "$work/attrib" 2>&1 || true
    grep -q '^A *R .*kvalifikace\.hid' "$work/attrib" || fail "the reader's Wine does not see the file read-only: $(cat "$work/attrib")"
    start
    no_dialog
    state
    click "rgPracovnici[1]"
    state
    expect "rgPracovnici[1]" check 1
    all_boxes 1000200000
    shot read-only-selected
    click Laser1
    click btnPotvrdit
    state
    buttons 001
    click btnUlozit
    wait_dialog Kelvor
    grep -q 'text=File access denied\.$' "$work/boxes" || { cat "$work/boxes" >&2; fail "the refused save's box is not error 5"; }
    grep -q 'icon=1' "$work/boxes" || fail "the error box has no error icon"
    sleep 1
    shot read-only-refused
    press_ok
    no_dialog
    cmp kvalifikace.hid "$work/before" || fail "the refused save changed the file"
    state
    buttons 001                         # Uložit still usable
    all_boxes 1000210000                # the confirmed row, still this run's
    quit_by_button
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
echo "e2e_win32 $scenario: passed"
