#!/usr/bin/env bash
# Kelvors saving again and again are killed with SIGKILL from Linux at
# random moments, each at another step of its save. After every kill the
# name must still lead to a whole 441-byte file that a fresh start loads.
# Each round runs several savers, each on a file of its own, so a round
# gives that many kills for about the time of one. The savers are
# test_shared_saves.exe in its saving role.
# With HOLDER_EXE (test_saves_win.exe in its holding role) another program
# holds each file open without sharing deleting, so that every save writes
# the file in place: the name must then also lead to the same file as before.
# Usage: kill_saves_win.sh TEST_SHARED_SAVES_EXE ROUNDS SAVERS [HOLDER_EXE]
set -euo pipefail
exe=$1
rounds=$2
savers=$3
holder_exe=${4:-}
work=$(mktemp -d)
pids=()
holder=""
finish() {
    [ ${#pids[@]} -eq 0 ] || kill -9 "${pids[@]}" 2>/dev/null || true
    [ -z "$holder" ] || { kill -9 "$holder" && wait "$holder"; } 2>/dev/null || true
    [ "$own_prefix" = 0 ] || wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
own_prefix=0
trap finish EXIT

# Run alone, it makes a throw-away prefix; under tools/test-windows.sh it
# uses the run's, which shows no window here.
if [ -z "${WINEPREFIX:-}" ]; then
    own_prefix=1
    export WINEPREFIX="$work/wine" WINEDEBUG=-all LANG=cs_CZ.UTF-8
    wineboot --init >/dev/null 2>&1
fi

windows() { echo "Z:${1//\//\\}"; }

# wait_for PATH: until it exists, at most 30 s.
wait_for() {
    local tick
    for ((tick = 0; tick < 300; tick++)); do
        [ ! -e "$1" ] || return 0
        sleep 0.1
    done
    return 1
}

held=()
for ((s = 0; s < savers; s++)); do
    mkdir "$work/data$s"
    head -c 441 /dev/zero > "$work/data$s/kvalifikace.hid"
    held+=("$(windows "$work/data$s/kvalifikace.hid")")
done
inodes=()
if [ -n "$holder_exe" ]; then
    wine "$holder_exe" --hold-open "$(windows "$work/holding")" "${held[@]}" </dev/null >/dev/null 2>&1 &
    holder=$!
    wait_for "$work/holding" || { echo "the holder never opened the files" >&2; exit 1; }
    for ((s = 0; s < savers; s++)); do inodes[$s]=$(stat -c %i "$work/data$s/kvalifikace.hid"); done
fi

fail() {
    echo "round $1 of $rounds, saver $2: $3" >&2
    ls -la "$work/data$2" >&2
    exit 1
}

# start_saver S: saver S running; $work/savingS appears once its first save is done.
start_saver() {
    rm -f "$work/saving$1"
    wine "$exe" --save-until-killed "$(windows "$work/data$1")" "$(windows "$work/saving$1")" \
        </dev/null >/dev/null 2>&1 &
    pids[$1]=$!
}

check_file() {
    local file="$work/data$2/kvalifikace.hid" size status=0
    [ -f "$file" ] || fail "$1" "$2" "kvalifikace.hid is missing"
    size=$(stat -c %s "$file")
    [ "$size" = 441 ] || fail "$1" "$2" "kvalifikace.hid holds $size bytes"
    [ -z "$holder_exe" ] || [ "$(stat -c %i "$file")" = "${inodes[$2]}" ] \
        || fail "$1" "$2" "the file was replaced, not written in place"
    wine "$exe" --load "$(windows "$work/data$2")" </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" = 0 ] || fail "$1" "$2" "a fresh start does not load the file (exit $status)"
}

start=$SECONDS
for ((round = 1; round <= rounds; round++)); do
    for ((s = 0; s < savers; s++)); do start_saver "$s"; done
    for ((s = 0; s < savers; s++)); do
        wait_for "$work/saving$s" || fail "$round" "$s" "the saver never saved"
        kill -0 "${pids[$s]}" 2>/dev/null || fail "$round" "$s" "the saver ended by itself"
    done
    # Each 0 to 99 ms into its saving: several saves long under Wine.
    for ((s = 0; s < savers; s++)); do
        (sleep "0.0$((RANDOM % 100))" && kill -9 "${pids[$s]}") &
    done
    wait "${pids[@]}" 2>/dev/null || true
    pids=()
    for ((s = 0; s < savers; s++)); do check_file "$round" "$s"; done
done
left=$(find "$work" -name '.kvalifikace.hid.*.tmp' | wc -l)
echo "$((rounds * savers)) kills in $rounds rounds${holder_exe:+ of saves in place}, the file whole after each;" \
     "$((SECONDS - start)) s; $left temporary copies left by the kills"
