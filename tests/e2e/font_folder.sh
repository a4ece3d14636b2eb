#!/usr/bin/env bash
# The program's font folder and fontconfig's cache of it, on a copy laid
# out as an install (bin/, share/kelvor/fonts with the build's links to
# Wine's Tahoma and the cache the installation writes):
# - held-cache-write: while another program writes the folder's cache (its
#   rename slowed, fontconfig's lock on the cache held), a start shows its
#   window within a second; a start never writes the cache itself.
# - tahoma-gone (root): started once with Tahoma, then with Wine's fonts
#   hidden by an empty folder mounted over them in a mount namespace of its
#   own, while the cache still lists Tahoma: another face, every caption fits.
# Usage: font_folder.sh KELVOR_BINARY FONT_FOLDER_TEST BUILD_FONT_FOLDER held-cache-write|tahoma-gone
set -euo pipefail
kelvor=$1
font_test=$2
build_fonts=$3
scenario=$4
wine_fonts=$(dirname "$(readlink "$build_fonts/tahoma.ttf")")
work=$(mktemp -d)
chmod 755 "$work"
root=$work/root
fonts=$root/share/kelvor/fonts
xvfb_pid=""
pids=()
cleanup() {
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    # fontconfig names a folder's cache after the folder's path.
    local hash
    hash=$(printf '%s' "$fonts" | md5sum | cut -d' ' -f1)
    rm -f /var/cache/fontconfig/"$hash"-* "${XDG_CACHE_HOME:-$HOME/.cache}"/fontconfig/"$hash"-* 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
now() { date +%s%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", (b - a) / 1e9 }'; }

mkdir -p "$root/bin" "$fonts"
cp "$kelvor" "$font_test" "$root/bin/"
cp -P "$build_fonts"/*.ttf "$fonts/"
fc-cache "$fonts"
cache_file() { ls "/var/cache/fontconfig/$(printf '%s' "$fonts" | md5sum | cut -d' ' -f1)"-* \
    "${XDG_CACHE_HOME:-$HOME/.cache}/fontconfig/$(printf '%s' "$fonts" | md5sum | cut -d' ' -f1)"-* 2>/dev/null | head -n1; }
[ -n "$(cache_file)" ] || fail "fc-cache wrote no cache of $fonts"

held_cache_write() {
    source "$(dirname "$0")/../../tools/xvfb.sh"
    start_xvfb "$work" || fail "Xvfb did not start"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    mkdir "$work/folder"
    cd "$work/folder"
    # window_after PID: seconds from now until that process shows its window.
    window_after() {
        local start=$1 pid=$2
        for _ in $(seq 400); do
            if xdotool search --all --onlyvisible --pid "$pid" --name '^Kvalifikace pracovn' > /dev/null 2>&1; then
                seconds_since "$start"
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || fail "the program ended without a window"
            sleep 0.02
        done
        fail "no window within 8 s"
    }

    # A folder changed since its cache was written: the start reads the
    # files themselves and leaves the cache as it was.
    touch "$fonts"
    local before start pid seconds unheld
    before=$(stat -c '%i %Y' "$(cache_file)")
    start=$(now)
    "$root/bin/$(basename "$kelvor")" > "$work/first.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    unheld=$(window_after "$start" "$pid")
    [ "$(stat -c '%i %Y' "$(cache_file)")" = "$before" ] || fail "the start wrote fontconfig's cache"
    echo "start with an out-of-date cache: window after $unheld s"
    kill "$pid"

    # Another program writes the cache meanwhile: it holds fontconfig's lock
    # on the cache file from its scan to its rename, slowed here to 8 s.
    strace -f -o /dev/null -e trace=rename -e inject=rename:delay_enter=8000000 fc-cache "$fonts" \
        > /dev/null 2>&1 &
    pids+=($!)
    local writer=""
    for _ in $(seq 200); do
        writer=$(pgrep -P "${pids[-1]}" -x fc-cache || true)
        [ -n "$writer" ] && grep -qw "POSIX.*WRITE $writer" /proc/locks && break
        writer=""
        sleep 0.05
    done
    [ -n "$writer" ] || fail "the cache writer never took fontconfig's lock"
    pids+=("$writer")
    start=$(now)
    "$root/bin/$(basename "$kelvor")" > "$work/second.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    seconds=$(window_after "$start" "$pid")
    echo "start while another program writes the cache: window after $seconds s"
    # Within a second; on a machine so busy that the start without the
    # writer took longer, within half a second more than that one. Waiting
    # for the writer would take its 8 s.
    awk -v s="$seconds" -v u="$unheld" 'BEGIN { exit !(s < 1.0 || s < u + 0.5) }' ||
        fail "the window took $seconds s, not under a second (without the writer $unheld s)"
    grep -qw "POSIX.*WRITE $writer" /proc/locks || fail "the writer let go of the lock before the window showed"
}

tahoma_gone() {
    [ "$(id -u)" -eq 0 ] || skip "mounting over Wine's fonts needs root"
    unshare -m --propagation private true 2>/dev/null || skip "no mount namespace here"
    local test_bin
    test_bin=$root/bin/$(basename "$font_test")
    QT_QPA_PLATFORM=offscreen "$test_bin" tahomaFromTheFolder || fail "the start with Tahoma"
    mkdir "$work/empty"
    QT_QPA_PLATFORM=offscreen unshare -m --propagation private \
        sh -c 'mount --bind "$1" "$2" && exec "$3" withoutTahomaAnotherFace' sh "$work/empty" "$wine_fonts" \
        "$test_bin" || fail "the start without Tahoma's files"
}

case $scenario in
    held-cache-write) held_cache_write ;;
    tahoma-gone) tahoma_gone ;;
    *) fail "no scenario $scenario" ;;
esac
echo "font folder $scenario: passed"
