#!/usr/bin/env bash
# Builds Kelvor.exe and its floor with MinGW-w64 in Release and measures,
# under Wine, the start-up of the program against the floor: a bare Win32
# window with the same controls at the same places, the program's manifest
# and the read of kvalifikace.hid, in the system's dialog font and colours
# (bench/floor_win32.cpp). Ratios matter; absolute times are Wine's on this
# machine, not Windows'.
#
# How the two are made comparable:
# - the same prefix, display and wineserver for every run: one Xvfb of this
#   run, a throw-away prefix prepared as the Windows tests prepare theirs
#   (Czech locale, Wine's fonts in windows\Fonts, Windows 10 colours,
#   96 DPI), one persistent wineserver kept up by the launcher;
# - one launcher (bench/launch_win32.cpp) starts both the same way and sees
#   from outside when each is up: its main thread idle (the window created,
#   shown, painted, every posted message handled) and the file read (its
#   access time, set far back before each start). Nothing is added to
#   Kelvor.exe; start-up is CreateProcess to that point;
# - peak working set and processor time (user + kernel) are the process's
#   own, read at that point, before its window is closed;
# - rounds run each variant once, the first of the round moving each time;
#   three rounds before the counted ones fill the caches.
# Usage: bash bench/run-windows.sh [RUNS] [--stages] [NAME=EXE...]
#   RUNS          start-up runs of each variant (default 40)
#   --stages      both programs built with stage stamps (KELVOR_STAGE_STAMPS,
#                 in build-win-stages), and a table of when each stage was
#                 reached; the stamps are not in the program otherwise
#   NAME=EXE      more variants to interleave, e.g. a Kelvor.exe built with a
#                 change under trial (a Linux path)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-40}
shift || true
build=$root/build-win-bench
stamps=OFF
variants=()
for arg; do
    if [ "$arg" = --stages ]; then
        build=$root/build-win-stages stamps=ON
    else
        variants+=("$arg")
    fi
done

bash "$root/tools/deps.sh" run test windows
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Wine takes its code pages from the Unix locale, which must exist.
if ! locale -a 2> /dev/null | grep -qx 'cs_CZ.utf8'; then
    $sudo localedef -i cs_CZ -f UTF-8 cs_CZ.UTF-8
fi

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    WINEPREFIX=$work/wine wineserver -k 2> /dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

{
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DKELVOR_BENCHMARKS=ON -DBUILD_TESTING=OFF -DKELVOR_STAGE_STAMPS=$stamps &&
        cmake --build "$build" -j2 --target Kelvor bench_floor_win32 bench_launch_win32
} > "$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }

source "$root/tools/xvfb.sh"
start_xvfb "$work" || exit 1
export WINEPREFIX="$work/wine" WINEDEBUG=-all LANG=cs_CZ.UTF-8 HOME="$work/home"
export WINEDLLOVERRIDES=winemenubuilder.exe=d
mkdir -p "$WINEPREFIX" "$HOME"
LC_ALL=cs_CZ.UTF-8 wineserver -p < /dev/null > /dev/null 2>&1
LC_ALL=cs_CZ.UTF-8 wineboot --init > /dev/null 2>&1
source "$root/tests/win32/wine_prefix.sh"
LC_ALL=cs_CZ.UTF-8 prepare_wine_prefix

# A file with every third permission set: the load reads all 441 bytes.
mkdir "$work/start"
for ((i = 0; i < 441; ++i)); do
    if ((i % 3)); then printf '\0'; else printf '\1'; fi
done > "$work/start/kvalifikace.hid"

winpath() { echo "Z:${1//\//\\}"; }
extra=()
for variant in "${variants[@]}"; do
    extra+=("${variant%%=*}=$(winpath "$(realpath "${variant#*=}")")")
done
echo "== start-up under Wine $(wine --version 2> /dev/null): $runs runs each, interleaved;" \
    "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "   Wine is not Windows: these ratios say how the two programs compare under Wine on this machine;"
echo "   on Windows the system's own DLLs, font rendering and window manager cost differently."
LC_ALL=cs_CZ.UTF-8 wine "$build/bench/bench_launch_win32.exe" "$runs" "$(winpath "$work/start")" \
    floor="$(winpath "$build/bench/bench_floor_win32.exe")" kelvor="$(winpath "$build/app/Kelvor.exe")" \
    "${extra[@]}" > "$work/runs.txt" 2> "$work/launch.log" || { cat "$work/launch.log" >&2; exit 1; }

awk '
function sort_in_place(a, n,    i, j, t) {
    for (i = 2; i <= n; ++i)
        for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
}
function median(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
# "median [min-max]" of one measure of one variant
function summary(name, m,    a, i, n) {
    n = count[name]
    for (i = 1; i <= n; ++i) a[i] = value[name, m, i]
    sort_in_place(a, n)
    med[name, m] = median(a, n)
    return sprintf("%7.1f [%6.1f-%6.1f]", med[name, m], a[1], a[n])
}
# median of one stage of one variant: "at" since CreateProcess, "step"
# since the stamp before it in the same run
function stage(name, label, what,    a, i, n) {
    n = stages[name, label]
    for (i = 1; i <= n; ++i) a[i] = stamp[name, label, what, i]
    sort_in_place(a, n)
    return median(a, n)
}
{ sub(/\r$/, "") }
# fields: stage name label milliseconds (since CreateProcess, in run order)
$1 == "stage" {
    if ($3 == "started") before = 0
    n = ++stages[$2, $3]
    stamp[$2, $3, "at", n] = $4
    stamp[$2, $3, "step", n] = $4 - before
    before = $4
    if (!(($2, $3) in seen_stage)) { seen_stage[$2, $3]; labels[++label_count] = $3 }
    next
}
# fields: name milliseconds peak-KiB cpu-milliseconds
{
    n = ++count[$1]
    if (n == 1) names[++name_count] = $1
    value[$1, 1, n] = $2
    value[$1, 2, n] = $3 / 1024
    value[$1, 3, n] = $4
}
END {
    printf "%-10s %4s  %-24s  %-24s  %-24s\n", "variant", "runs", "start-up ms", "peak working set MiB", "CPU ms (user+kernel)"
    for (j = 1; j <= name_count; ++j) {
        printf "%-10s %4d", names[j], count[names[j]]
        for (m = 1; m <= 3; ++m) printf "  %-24s", summary(names[j], m)
        printf "\n"
    }
    printf "(median [min-max]; CPU time counts in the 10 ms ticks Linux gives Wine)\n\nratio of medians to %s:\n", names[1]
    for (j = 2; j <= name_count; ++j)
        printf "%-7s start-up %.3f   peak working set %.3f   CPU %.3f\n", names[j], \
            med[names[j], 1] / med[names[1], 1], med[names[j], 2] / med[names[1], 2], med[names[j], 3] / med[names[1], 3]
    if (!label_count) exit
    printf "\nstages, median ms since CreateProcess (and since the stage before it in the run):\n%-10s", "stage"
    for (j = 1; j <= name_count; ++j) printf "  %-19s", names[j]
    printf "\n"
    # Each label once, the earliest first; a variant without it shows "-".
    for (i = 1; i <= label_count; ++i) {
        if (labels[i] in key) continue
        for (j = 1; j <= name_count; ++j)
            if (stages[names[j], labels[i]] && (!(labels[i] in key) || stage(names[j], labels[i], "at") < key[labels[i]]))
                key[labels[i]] = stage(names[j], labels[i], "at")
        order[++order_count] = labels[i]
    }
    for (i = 2; i <= order_count; ++i)
        for (j = i; j > 1 && key[order[j - 1]] > key[order[j]]; --j) { t = order[j]; order[j] = order[j - 1]; order[j - 1] = t }
    for (i = 1; i <= order_count; ++i) {
        label = order[i]
        printf "%-10s", label
        for (j = 1; j <= name_count; ++j) {
            if (!stages[names[j], label]) { printf "  %-19s", "-"; continue }
            printf "  %7.1f (%+7.1f)  ", stage(names[j], label, "at"), stage(names[j], label, "step")
        }
        printf "\n"
    }
}' "$work/runs.txt"
