#!/usr/bin/env bash
# Builds the benchmarks in Release and measures, in one run on this machine:
# the start-up of the program against its floor (a bare Qt window with the
# same controls), interleaved under a private X server and one D-Bus session
# for the whole run, as on a desktop; then the file work against bare
# system calls. Ratios matter; absolute times are this machine's noise.
# Usage: bash bench/run.sh [RUNS] [NAME=BINARY...]
#   RUNS    start-up runs of each variant (default 30)
#   NAME=BINARY  more start-up variants to interleave, e.g. a build with a
#           change under trial; each prints its two times as bench_floor
#           and bench_kelvor do (wall_clock.h).
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-30}
shift || true
build=$root/build-bench

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

bash "$root/tools/deps.sh" run test
{
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVOR_BENCHMARKS=ON &&
        cmake --build "$build" -j2 --target bench_floor bench_kelvor bench_micro
} > "$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
floor=$build/bench/bench_floor
kelvor=$build/bench/bench_kelvor

source "$root/tools/xvfb.sh"
start_xvfb "$work" || exit 1
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_STYLE_OVERRIDE SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

# A file with every third permission set: the load reads all 441 bytes.
mkdir "$work/start"
for ((i = 0; i < 441; ++i)); do
    if ((i % 3)); then printf '\0'; else printf '\1'; fi
done > "$work/start/kvalifikace.hid"

echo "== start-up: $runs runs each, interleaved; $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
dbus-run-session -- bash "$root/bench/measure.sh" "$runs" "$work/start" \
    floor="$floor" kelvor="$kelvor" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)

if command -v valgrind > /dev/null; then
    echo
    echo "== instructions of one start-up (callgrind, all threads; steadier than times)"
    # shellcheck disable=SC2016
    dbus-run-session -- bash -c 'cd "$1" && shift && for variant; do
        n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${variant#*=}" 2>&1 > /dev/null \
            | sed -n "s/.*Collected : //p")
        echo "${variant%%=*} $n"
    done' _ "$work/start" floor="$floor" kelvor="$kelvor" "$@" 2> >(grep -v 'Failed to set fd limit' >&2) \
        | awk 'NR == 1 { f = $2 } { printf "%-10s %12d   ratio to floor %.3f\n", $1, $2, $2 / f }'
fi

echo
echo "== file work (Google Benchmark, medians of 5 repetitions, randomly interleaved)"
"$build/bench/bench_micro" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/micro.csv" --benchmark_out_format=csv "$work" > /dev/null 2> "$work/micro.log" \
    || { cat "$work/micro.log" >&2; exit 1; }
awk -F, '
/_median"/ { name = $1; gsub(/"|\/real_time|_median/, "", name); t[name] = $3 }
END {
    printf "%-30s %12s\n", "benchmark", "median us"
    for (n in t) printf "%-30s %12.1f\n", n, t[n] / 1000 | "sort"
    close("sort")
    printf "\nsave / bare write+fsync+rename:               %.2f\n", t["BM_Save"] / t["BM_BareWrite441"]
    printf "save / the same with the folder flushed too:  %.2f\n", t["BM_Save"] / t["BM_BareWrite441WithFolder"]
    printf "report write / bare with the folder flushed:  %.2f\n", t["BM_ZapisPrehled"] / t["BM_BareWriteReportWithFolder"]
    printf "report bytes share of the report write:       %.1f %%\n", 100 * t["BM_SestavPrehled"] / t["BM_ZapisPrehled"]
}' "$work/micro.csv"
