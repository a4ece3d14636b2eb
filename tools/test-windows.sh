#!/usr/bin/env bash
# Builds everything for Windows with MinGW-w64 (the core, the workflow and
# Kelvor.exe with its Win32 window) and runs the tests under Wine with a
# Czech locale, where the ANSI code page is 1250. The window's end-to-end
# tests drive the real Kelvor.exe on an X server of this run's own.
# Usage: test-windows.sh [build|test]: one step alone (tools/test.sh runs
# the tests while the other builds go on), both when none is named.
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}
bash tools/deps.sh run test windows

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Wine takes its code pages from the Unix locale, which must exist.
if ! locale -a 2>/dev/null | grep -qx 'cs_CZ.utf8'; then
    $sudo localedef -i cs_CZ -f UTF-8 cs_CZ.UTF-8
fi

if [ "$step" != test ]; then
    cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    cmake --build build-win -j2
fi
[ "$step" != build ] || exit 0

# A fresh prefix for every run: Wine refuses one that another user owns, and
# nothing is carried over from an earlier run. Creating it takes seconds, so
# it is made once and its server kept up for all the tests. Its windows go to
# an Xvfb of this run, big enough for the window at 192 DPI.
scratch=$(mktemp -d)
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8
# Wine links the user's Documents to $HOME: what the installer tests put
# there stays in the scratch folder too. Wine's menu builder would copy their
# Start-menu shortcut into the desktop's own menus.
export HOME="$scratch/home" WINEDLLOVERRIDES=winemenubuilder.exe=d
export small="$scratch/small"
xvfb_pid=""
finish() {
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap finish EXIT
mkdir "$WINEPREFIX" "$small" "$HOME"
source tools/xvfb.sh
start_xvfb "$scratch" 1600x1200
export KELVOR_WINE_READY=1

start_prefix() {
    wineboot --init </dev/null >/dev/null 2>&1
    local status=0
    wine cmd /c exit 7 </dev/null >/dev/null 2>&1 || status=$?
    [ "$status" = 7 ]
}
export -f start_prefix

run_under_wine() {
    if [ "${1:-}" = with-small-disk ] && mount -t tmpfs -o size=64k tmpfs "$small"; then
        export KELVOR_SMALL_DISK="Z:${small//\//\\}"
    fi
    wineserver -p </dev/null >/dev/null 2>&1
    # Ready before the first test: a program started in it must run and
    # give back its exit code. A start that fails is Wine's, not a test's.
    if ! start_prefix; then
        echo "Wine did not start its prefix; trying once more" >&2
        start_prefix || { echo "Wine did not start its prefix: no test ran" >&2; return 1; }
    fi
    source tests/win32/wine_prefix.sh
    prepare_wine_prefix
    # Keeps Wine's desktop up between the tests' programs; the server's end
    # takes it down.
    wine build-win/tests/win32/kelvor_probe.exe hold </dev/null >/dev/null 2>&1 &
    ctest --test-dir build-win -j2 --output-on-failure
}
export -f run_under_wine

# The full-disk test fills a 64 KiB file system of its own, mounted in a
# private mount namespace that takes it down with the run. Wine's server
# opens the files, so it starts in there too. Where mounting is not allowed,
# that one test skips.
if unshare -m --propagation private true 2>/dev/null; then
    unshare -m --propagation private bash -euo pipefail -c 'run_under_wine with-small-disk'
else
    run_under_wine
fi
