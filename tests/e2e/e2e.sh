#!/usr/bin/env bash
# The built program under a real X server with no window manager, driven by
# real input events: the everyday use from start to end, or with
# two-windows two people on one file, with others-saved one who never saves,
# with same-worker two people on one worker, with read-only a user who may
# only read the file.
# Usage: e2e.sh KELVOR_BINARY SCREENSHOT_DIR
#        [everyday-use|two-windows|others-saved|read-fails|same-worker|read-only]
set -euo pipefail
kelvor=$1
shots=$2
scenario=${3:-everyday-use}
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
second_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$second_pid" ] && kill "$second_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "$0")/../../tools/xvfb.sh"
screen=1024x768
case "$scenario" in two-windows | others-saved | same-worker) screen=1280x768 ;; esac
start_xvfb "$work" "$screen" || fail "Xvfb did not start"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

shot() { import -window root -crop 1024x600+0+0 "$shots/e2e-$1.png"; }
click() { click_at "$((win_x + $1))" "$((win_y + $2))"; sleep 0.3; }

# window_of PID NAME: that process's visible window of that title.
window_of() { timeout 20 xdotool search --sync --all --onlyvisible --pid "$1" --name "$2" | head -n1; }
# click_in WINDOW X Y: a real click at client point X,Y of that window.
click_in() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    click_at "$((X + $2))" "$((Y + $3))"
    sleep 0.3
}
worker() { click_in "$1" 78 $((99 + 29 * $2)); }     # the middle of entry N
box() { click_in "$1" 314 $((93 + 23 * $2)); }       # machine box N
confirm() { click_in "$1" 325 369; }
revert() { click_in "$1" 406 369; }
save() { click_in "$1" 487 369; }
cell() { od -An -tu1 -j $((21 * $1 + $2)) -N1 kvalifikace.hid | tr -d ' '; }
# zeros_with CELL...: 441 zero bytes with those cells (21 * row + column) set.
zeros_with() {
    local file
    file=$(mktemp)
    head -c 441 /dev/zero > "$file"
    for at in "$@"; do
        printf '\001' | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
    done
    echo "$file"
}
# wait_file EXPECTED: until kvalifikace.hid holds exactly those bytes.
wait_file() {
    for _ in $(seq 50); do cmp -s kvalifikace.hid "$1" && return 0; sleep 0.1; done
    return 1
}
# box_looks WINDOW: how that window draws its ten machine boxes, into
# $looks as one letter each: the first look seen is "a", the next new one
# "b" and so on, so "aabbaaaaaa" is boxes 2 and 3 drawn alike and unlike
# the rest. A look is the inside of the box's square, around the point
# box() clicks.
box_looks() {
    local X Y WIDTH HEIGHT SCREEN WINDOW n i look seen=()
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root "$work/looks.png"
    looks=""
    for n in 0 1 2 3 4 5 6 7 8 9; do
        look=$(convert "$work/looks.png" -crop 12x12+$((X + 305))+$((Y + 87 + 23 * n)) +repage -depth 8 rgb:- | md5sum)
        i=0
        while [ "$i" -lt "${#seen[@]}" ] && [ "${seen[$i]}" != "$look" ]; do i=$((i + 1)); done
        [ "$i" -lt "${#seen[@]}" ] || seen+=("$look")
        looks+=$(printf "\\$(printf %03o $((97 + i)))")
    done
}
# wait_looks WINDOW EXPECTED: until box_looks gives EXPECTED.
wait_looks() {
    for _ in $(seq 15); do
        box_looks "$1"
        [ "$looks" = "$2" ] && return 0
        sleep 0.2
    done
    return 1
}
# box_gone: until no box of the program's is on the screen.
box_gone() {
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name '^Kelvor$' > /dev/null || return 0
        sleep 0.1
    done
    fail "the box did not close"
}
# report_of WINDOW PID: that window's Přehled written to $work/prehled.txt.
report_of() {
    rm -f "$work/prehled.txt"
    click_in "$1" $((24 + 37)) $((421 + 12))
    window_of "$2" '^Ulo.* p.*ehled$' > /dev/null || fail "no save dialog"
    sleep 0.5
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$work/prehled.txt"
    xdotool key --clearmodifiers Return
    for _ in $(seq 50); do [ -s "$work/prehled.txt" ] && break; sleep 0.1; done
    [ -s "$work/prehled.txt" ] || fail "no report written"
}

# A and B started on a file of zeros, side by side: $a and $b their windows.
start_two() {
    head -c 441 /dev/zero > kvalifikace.hid
    "$kelvor" > "$work/a.log" 2>&1 &
    app_pid=$!
    a=$(window_of "$app_pid" '^Kvalifikace pracovn') || fail "no window A"
    "$kelvor" > "$work/b.log" 2>&1 &
    second_pid=$!
    b=$(window_of "$second_pid" '^Kvalifikace pracovn') || fail "no window B"
    xdotool windowmove --sync "$a" 0 0
    xdotool windowmove --sync "$b" 620 0
    sleep 1.5
}

# Two people on one file: A and B start on it; each confirms changes, B
# saves, then A saves. The file and A's report keep both.
two_windows() {
    local a b
    start_two
    worker "$a" 3; box "$a" 2; confirm "$a"          # Fikar Igor: Vrtačka
    worker "$a" 5; box "$a" 5                        # Mádlová Iva: Laser1, not confirmed
    worker "$b" 5; box "$b" 0; confirm "$b"          # Mádlová Iva: Soustruh
    worker "$b" 3; box "$b" 4; confirm "$b"          # Fikar Igor: Bruska
    save "$b"
    [ "$(cell 5 0)$(cell 3 4)$(cell 3 2)" = 110 ] || fail "B's save wrote $(cell 5 0)$(cell 3 4)$(cell 3 2)"
    shot two-windows-b-saved
    save "$a"
    local expected
    expected=$(zeros_with $((21 * 3 + 2)) $((21 * 3 + 4)) $((21 * 5 + 0)))
    cmp kvalifikace.hid "$expected" || fail "A's save lost B's change: $(od -An -tu1 kvalifikace.hid | tr -s ' ')"
    rm -f "$expected"
    shot two-windows-a-saved

    report_of "$a" "$app_pid"
    LC_ALL=C grep -q '^ \{10\}Fikar Igor \{17\}X \{13\}X ' prehled.txt || fail "A's report lacks a mark of Fikar Igor"
    LC_ALL=C grep -q '^ *M.\{1,2\}dlov.\{1,2\} Iva   X ' prehled.txt || fail "A's report lacks B's mark of Mádlová Iva"
    echo "e2e two-windows: passed"
}

# Two people on one file, and A never saves: B saves Čermák Vít's Bruska
# and Mádlová Iva's Soustruh. A, back in front, shows Mádlová Iva's row with
# B's cell; selecting Čermák Vít shows his; A's report holds both beside A's
# own confirmed change, and A's file is as B saved it. Vrátit after clicks
# A did not confirm shows the file's row again.
others_saved() {
    local a b
    start_two
    worker "$a" 3; box "$a" 2; confirm "$a"          # Fikar Igor: Vrtačka, confirmed
    worker "$a" 5                                    # Mádlová Iva shown, nothing ticked
    worker "$b" 2; box "$b" 4; confirm "$b"          # Čermák Vít: Bruska
    worker "$b" 5; box "$b" 0; confirm "$b"          # Mádlová Iva: Soustruh
    save "$b"
    local saved
    saved=$(zeros_with $((21 * 2 + 4)) $((21 * 5 + 0)))
    cmp kvalifikace.hid "$saved" || fail "B's save wrote $(od -An -tu1 kvalifikace.hid | tr -s ' ')"
    shot others-saved-b-saved
    xdotool windowfocus --sync "$a"                  # A comes back to the front
    sleep 0.5
    shot others-saved-a-activated
    worker "$a" 2
    shot others-saved-a-selected
    report_of "$a" "$app_pid"
    cmp kvalifikace.hid "$saved" || fail "A wrote the file without a save"
    LC_ALL=C grep -q '^ \{10\}Fikar Igor \{17\}X ' "$work/prehled.txt" || fail "A's report lacks its own change"
    LC_ALL=C grep -q '^ \{10\}.\{1,2\}erm.\{1,2\}k V.\{1,2\}t \{31\}X ' "$work/prehled.txt" \
        || fail "A's report lacks B's Bruska of Čermák Vít"
    LC_ALL=C grep -q '^ *M.\{1,2\}dlov.\{1,2\} Iva   X ' "$work/prehled.txt" || fail "A's report lacks B's Soustruh"
    # What A's boxes showed, told by the file: a click on a box shown
    # ticked takes the tick away, and A's save writes that.
    box "$a" 4; box "$a" 1; revert "$a"              # Čermák Vít: unconfirmed clicks, Vrátit
    shot others-saved-a-reverted
    box "$a" 4; confirm "$a"                         # Bruska, shown ticked: off
    worker "$a" 5; box "$a" 0; confirm "$a"          # Soustruh, shown ticked: off
    save "$a"
    expected=$(zeros_with $((21 * 3 + 2)))
    cmp kvalifikace.hid "$expected" || fail "A did not show B's cells: $(od -An -tu1 kvalifikace.hid | tr -s ' ')"
    rm -f "$saved" "$expected"
    shot others-saved-a-saved
    echo "e2e others-saved: passed"
}

# Another program saved a cell since the start; the save's read of the file
# then fails once (a disk or network error, injected by strace). The user is
# told, nothing is written, Uložit stays usable, and the next save keeps
# the other program's cell.
read_fails() {
    head -c 441 /dev/zero > kvalifikace.hid
    # The start-up reads the file first, selecting a worker second (what
    # others saved), the save third.
    strace -f -qq --seccomp-bpf -o /dev/null -P "$work/kvalifikace.hid" -e trace=read,pread64 \
        -e inject=read,pread64:error=EIO:when=3 \
        "$kelvor" > "$work/kelvor.log" 2>&1 &
    app_pid=$!
    win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kvalifikace pracovn' | head -n1) || fail "no main window"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    win_x=$X win_y=$Y
    sleep 1.5
    printf '\001' | dd of=kvalifikace.hid bs=1 seek=$((21 * 7 + 1)) conv=notrunc status=none
    click 78 $((99 + 29 * 3)); click 314 $((93 + 23 * 2)); click 325 369    # Fikar Igor: Vrtačka, Potvrdit
    click 487 369                                                          # Uložit
    box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvor$' | head -n1) || fail "no error box"
    sleep 0.5
    shot read-fails-box
    xdotool key --clearmodifiers Return
    sleep 0.5
    local expected
    expected=$(mktemp)
    head -c 441 /dev/zero > "$expected"
    printf '\001' | dd of="$expected" bs=1 seek=$((21 * 7 + 1)) conv=notrunc status=none
    cmp kvalifikace.hid "$expected" || fail "the failed save wrote the file"
    # Uložit again; the pointer is still on it, where a --sync move would
    # wait for motion that never comes.
    xdotool click 1
    printf '\001' | dd of="$expected" bs=1 seek=$((21 * 3 + 2)) conv=notrunc status=none
    for _ in $(seq 30); do cmp -s kvalifikace.hid "$expected" && break; sleep 0.1; done
    cmp kvalifikace.hid "$expected" || fail "Uložit was not usable after the box, or the save lost a cell"
    shot read-fails-saved
    echo "e2e read-fails: passed"
}

# Two people on one worker: A ticks Cejnarová Lída's Vrtačka and leaves it
# unconfirmed; B ticks her Hoblovka, confirms and saves. A, once the user
# has gone to B's window and back, shows B's Hoblovka beside its own
# Vrtačka, and A's save keeps both.
same_worker() {
    local a b expected
    start_two
    worker "$a" 1; box "$a" 2                        # Cejnarová Lída: Vrtačka, not confirmed
    wait_looks "$a" aabaaaaaaa || fail "A's click on Vrtačka shows as $looks"
    worker "$b" 1; box "$b" 3; confirm "$b"          # her Hoblovka, confirmed
    save "$b"
    expected=$(zeros_with $((21 * 1 + 3)))
    wait_file "$expected" || fail "B's save wrote $(od -An -tu1 kvalifikace.hid | tr -s ' ')"
    shot same-worker-b-saved
    xdotool windowfocus --sync "$b"                  # the user goes to B's window
    xdotool windowfocus --sync "$a"                  # and back to A's
    if ! wait_looks "$a" aabbaaaaaa; then
        shot same-worker-a-activated
        fail "A back in front draws its boxes $looks, not B's Hoblovka beside its own Vrtačka (aabbaaaaaa)"
    fi
    shot same-worker-a-activated
    confirm "$a"
    save "$a"
    expected=$(zeros_with $((21 * 1 + 2)) $((21 * 1 + 3)))
    wait_file "$expected" || fail "A's save lost a cell: $(od -An -tu1 kvalifikace.hid | tr -s ' ')"
    shot same-worker-a-saved
    echo "e2e same-worker: passed"
}

# A user who may only read the file, in a shared folder where everybody may
# add files: the start reads it without a box, Cejnarová Lída's boxes show
# her cells (Soustruh ticked, Bruska greyed), and a save is refused with the
# box of error 5, the file as it was and Uložit still usable. Which box it
# is, is told by its look: the same as the box of error 5 that Přehled
# aimed at the data file shows.
read_only() {
    local data=$work/shared reader=() expected
    mkdir "$data"
    chmod 0777 "$data"
    chmod 0711 "$work"
    cd "$data"
    expected=$(zeros_with $((21 * 1 + 0)) $((21 * 6 + 6)))
    mv "$expected" kvalifikace.hid
    printf '\002' | dd of=kvalifikace.hid bs=1 seek=$((21 * 1 + 4)) conv=notrunc status=none
    chmod 0644 kvalifikace.hid
    cp kvalifikace.hid "$work/before"
    if [ "$(id -u)" = 0 ]; then
        # Root writes whatever the mode says: the program runs as nobody,
        # who owns nothing here; the X server takes any local client.
        mkdir -m 0700 "$work/reader"
        chown nobody "$work/reader"
        reader=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups
                env HOME="$work/reader" XDG_RUNTIME_DIR="$work/reader")
    else
        chmod 0444 kvalifikace.hid
    fi
    "${reader[@]}" test -r kvalifikace.hid || fail "the reader cannot read the file"
    if "${reader[@]}" test -w kvalifikace.hid; then fail "the reader may write the file"; fi
    "${reader[@]}" "$kelvor" > "$work/kelvor.log" 2>&1 &
    app_pid=$!
    win=$(window_of "$app_pid" '^Kvalifikace pracovn') || fail "no main window"
    sleep 1.5
    shot read-only-started
    if xdotool search --onlyvisible --name '^Kelvor$' > /dev/null; then
        fail "the start showed a box over a file that is there to read"
    fi
    worker "$win" 1
    wait_looks "$win" abbbcbbbbb || fail "Cejnarová Lída's boxes show as $looks, not the file's row (abbbcbbbbb)"
    shot read-only-selected
    box "$win" 5; confirm "$win"                     # Laser1, confirmed
    save "$win"
    box=$(window_of "$app_pid" '^Kelvor$') || fail "the refused save showed no box"
    sleep 0.5
    shot read-only-refused
    import -window "$box" "$work/refused.png"
    xdotool key --clearmodifiers Return
    box_gone
    cmp kvalifikace.hid "$work/before" || fail "the refused save changed the file"
    save "$win"                                      # Uložit is still usable: refused again
    box=$(window_of "$app_pid" '^Kelvor$') || fail "Uložit was not usable after the refusal"
    xdotool key --clearmodifiers Return
    box_gone
    click_in "$win" $((24 + 37)) $((421 + 12))       # Přehled onto the data file
    window_of "$app_pid" '^Ulo.* p.*ehled$' > /dev/null || fail "no save dialog"
    sleep 0.5
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$data/kvalifikace.hid"
    xdotool key --clearmodifiers Return
    box=$(window_of "$app_pid" '^Kelvor$') || fail "Přehled onto the data file showed no box"
    sleep 0.5
    shot read-only-report-refused
    import -window "$box" "$work/access-denied.png"
    xdotool key --clearmodifiers Return
    box_gone
    [ "$(compare -metric AE "$work/refused.png" "$work/access-denied.png" null: 2>&1)" = 0 ] \
        || fail "the refused save's box is not the box of error 5 (File access denied.)"
    cmp kvalifikace.hid "$work/before" || fail "the file changed"
    echo "e2e read-only: passed"
}

cd "$work"
case $scenario in
two-windows | others-saved | read-fails | same-worker | read-only)
    # The scenario's function has the name with underscores.
    "${scenario//-/_}"
    exit 0
    ;;
esac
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
