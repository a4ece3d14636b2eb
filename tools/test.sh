#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#
# Three trees: the core under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-san), everything natively (build) and everything for Windows with
# its tests under Wine (build-win). Building takes the processors; most of
# the testing waits on Wine, X servers and child processes. So each tree's
# tests run while the next tree builds, their output kept in a log and
# shown when they end. The Windows tree goes first, its Wine prefixes made
# while it builds, since its tests are the longest path; the builds beside
# it, and their tests, yield to it and its tests (nice).
# The core's tests run in the sanitizer tree only: the native tree builds
# them for `ctest -L unit` and runs everything else.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh run test windows

source tools/ccache.sh

logs=$(mktemp -d)
declare -A running=()
# in_background NAME COMMAND...
in_background() {
    local name=$1
    shift
    "$@" > "$logs/$name" 2>&1 &
    running[$name]=$!
}
# finish NAME: waits for the job, shows its output, returns its status.
finish() {
    local status=0
    wait "${running[$1]}" || status=$?
    unset "running[$1]"
    echo "=== $1"
    cat "$logs/$1"
    [ "$status" = 0 ] || echo "=== $1 FAILED (exit $status)" >&2
    return "$status"
}
# Whatever stops this script, the jobs still running end first and say
# how they ended.
finish_all() {
    local name
    for name in "${!running[@]}"; do finish "$name" || true; done
    rm -rf "$logs"
}
trap finish_all EXIT

in_background configure-san cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVOR_CORE_ONLY=ON \
    -DKELVOR_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${cache_flags[@]}"
in_background configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DKELVOR_BENCHMARKS=ON "${cache_flags[@]}"
in_background windows bash tools/test-windows.sh

finish configure-san
nice cmake --build build-san
in_background sanitizers nice ctest --test-dir build-san -j2 --output-on-failure

finish configure
nice cmake --build build
status=0
nice ctest --test-dir build -j2 --output-on-failure -LE core || status=1
finish sanitizers || status=1
finish windows || status=1
exit "$status"
