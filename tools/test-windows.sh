#!/usr/bin/env bash
# Builds everything for Windows with MinGW-w64 (the core, the workflow and
# Kelvor.exe with its Win32 window) and runs the tests under Wine with a
# Czech locale, where the ANSI code page is 1250. The window's end-to-end
# tests drive the real Kelvor.exe on an X server of this run's own.
# Usage: test-windows.sh [build|test [CTEST_ARGS...]]: one step alone
# (tools/test.sh runs the tests while the other builds go on), both when
# none is named; ctest's arguments pick tests, e.g. `test -R e2e -j4`.
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}
shift || true
export KELVOR_CTEST_ARGS="$*"
bash tools/deps.sh run test windows

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Wine takes its code pages from the Unix locale, which must exist.
if ! locale -a 2>/dev/null | grep -qx 'cs_CZ.utf8'; then
    $sudo localedef -i cs_CZ -f UTF-8 cs_CZ.UTF-8
fi

if [ "$step" != test ]; then
    source tools/ccache.sh
    cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${cache_flags[@]}"
    # The probe keeps the lanes' desktops up: it comes first, and the lanes
    # are readied while the rest builds.
    cmake --build build-win -j2 --target kelvor_probe
fi
if [ "$step" = build ]; then
    cmake --build build-win -j2
    exit 0
fi
export KELVOR_BUILD_TOO=$([ "$step" = all ] && echo 1 || echo 0)

# Fresh prefixes for every run: Wine refuses one that another user owns, and
# nothing is carried over from an earlier run. Creating it takes seconds, so
# it is made once and its server kept up for all the tests. Its windows go to
# an Xvfb of this run, big enough for the window at 192 DPI.
scratch=$(mktemp -d)
export WINEDEBUG=-all LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8
# Wine links the user's Documents to $HOME: what the installer tests put
# there stays in the scratch folder too. Wine's menu builder would copy their
# Start-menu shortcut into the desktop's own menus.
export HOME="$scratch/home" WINEDLLOVERRIDES=winemenubuilder.exe=d
export small="$scratch/small"
# The tests that show windows take turns on four lanes, each an X server
# and a prefix of its own: each such test takes a free lane's lock for as
# long as it runs (use_wine_lane in tests/win32/wine_prefix.sh); the rest
# share lane 0. They spend most of their time waiting for Wine to take
# input and paint, so four at a time still leave the processors to the
# builds beside them.
lanes=(0 1 2 3)
xvfb_pids=()
finish() {
    local prefix ends=()
    for prefix in "$scratch"/wine* "$scratch/template"; do
        [ ! -d "$prefix" ] || { WINEPREFIX=$prefix wineserver -k 2>/dev/null & ends+=($!); }
    done
    [ ${#ends[@]} -eq 0 ] || wait "${ends[@]}" || true
    [ ${#xvfb_pids[@]} -eq 0 ] || kill "${xvfb_pids[@]}" 2>/dev/null || true
    rm -rf "$scratch"
}
trap finish EXIT
mkdir "$small" "$HOME"
source tools/xvfb.sh
for lane in "${lanes[@]}"; do
    mkdir "$scratch/lane$lane" "$scratch/wine$lane"
    start_xvfb "$scratch/lane$lane" 1600x1200
    xvfb_pids+=("$xvfb_pid")
    export "KELVOR_DISPLAY_$lane=$DISPLAY" "KELVOR_PREFIX_$lane=$scratch/wine$lane"
done
export DISPLAY=$KELVOR_DISPLAY_0 WINEPREFIX=$KELVOR_PREFIX_0
export KELVOR_LANES="${lanes[*]}" KELVOR_LANE_LOCKS="$scratch" KELVOR_TEMPLATE="$scratch/template"
export KELVOR_WINE_READY=1

# A prefix costs wineboot seconds of processor time: one is made and copied
# for each lane. Its server, ended, writes the registry out (waiting for it
# to end by itself took five seconds more).
make_template() {
    export WINEPREFIX=$KELVOR_TEMPLATE
    mkdir "$WINEPREFIX"
    # Without a display: half the time.
    DISPLAY="" wineboot --init </dev/null >/dev/null 2>&1 && wineserver -k
}
export -f make_template

# prefix_runs: a program started in the prefix runs and gives back its exit
# code.
prefix_runs() {
    local status=0
    wine cmd /c exit 7 </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" = 7 ]
}
export -f prefix_runs

run_under_wine() {
    if [ "${1:-}" = with-small-disk ] && mount -t tmpfs -o size=64k tmpfs "$small"; then
        export KELVOR_SMALL_DISK="Z:${small//\//\\}"
    fi
    local build=""
    if [ "$KELVOR_BUILD_TOO" = 1 ]; then
        cmake --build build-win -j2 > "$KELVOR_LANE_LOCKS/build.log" 2>&1 &
        build=$!
    fi
    (make_template) || { echo "Wine did not make a prefix: no test ran" >&2; return 1; }
    # Each lane's steps go to a log of its own, shown when one fails.
    local lane pids=() status=0 log
    for lane in $KELVOR_LANES; do
        (set -x; start_lane "$lane") > "$KELVOR_LANE_LOCKS/lane$lane.log" 2>&1 &
        pids+=($!)
    done
    for lane in $KELVOR_LANES; do
        log="$KELVOR_LANE_LOCKS/lane$lane.log"
        wait "${pids[$lane]}" || { status=1; echo "Wine did not ready lane $lane: no test ran" >&2; tail -n 20 "$log" >&2; }
    done
    if [ -n "$build" ]; then
        wait "$build" || status=1
        cat "$KELVOR_LANE_LOCKS/build.log"
    fi
    [ "$status" = 0 ] || return 1
    # One test on each lane, one more under Wine and beside them the
    # release tests, which spend most of their time building.
    # shellcheck disable=SC2086 # the arguments as given
    ctest --test-dir build-win -j7 --output-on-failure $KELVOR_CTEST_ARGS
}
export -f run_under_wine

# start_lane N: lane N's server up and its prefix ready before the first
# test. A start that fails is Wine's, not a test's.
start_lane() {
    local display="KELVOR_DISPLAY_$1" prefix="KELVOR_PREFIX_$1"
    export DISPLAY=${!display} WINEPREFIX=${!prefix}
    cp -a "$KELVOR_TEMPLATE/." "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    if ! prefix_runs; then
        echo "Wine did not start the prefix of lane $1; trying once more" >&2
        prefix_runs || { echo "Wine did not start the prefix of lane $1: no test ran" >&2; return 1; }
    fi
    source tests/win32/wine_prefix.sh
    prepare_wine_prefix
    # Keeps Wine's desktop up between the tests' programs; the server's end
    # takes it down.
    wine build-win/tests/win32/kelvor_probe.exe hold </dev/null >/dev/null 2>&1 &
}
export -f start_lane

# The full-disk test fills a 64 KiB file system of its own, mounted in a
# private mount namespace that takes it down with the run. Wine's server
# opens the files, so it starts in there too. Where mounting is not allowed,
# that one test skips.
if unshare -m --propagation private true 2>/dev/null; then
    unshare -m --propagation private bash -euo pipefail -c 'run_under_wine with-small-disk'
else
    run_under_wine
fi
