#!/usr/bin/env bash
# The start-up runs, interleaved: each round runs every variant once, the
# first variant of the round moving by one each time. Runs inside the X
# server and D-Bus session run.sh prepares, in a folder holding
# kvalifikace.hid. Prints a table; the first variant is the floor the
# others are divided by.
# Usage: measure.sh RUNS FOLDER NAME=BINARY...
set -euo pipefail
export LC_ALL=C
runs=$1
folder=$2
shift 2
names=()
bins=()
for variant in "$@"; do
    names+=("${variant%%=*}")
    bins+=("${variant#*=}")
done
count=${#names[@]}
raw=$folder/runs.txt
: > "$raw"
cd "$folder"

# One run: NAME BINARY [record]. When recording, appends "name start
# main-start shown end peak-KiB", times in seconds since the epoch: start
# before the fork, end after the wait, the other two from the binary.
run() {
    local start out end
    start=$EPOCHREALTIME
    out=$(timeout 20 /usr/bin/time -f %M -o "$folder/rss" "$2" 2> "$folder/stderr") || {
        echo "$1 failed:" >&2
        cat "$folder/stderr" >&2
        exit 1
    }
    end=$EPOCHREALTIME
    [ -n "${3:-}" ] && echo "$1 $start $out $end $(tail -n1 "$folder/rss")" >> "$raw"
    return 0
}

# The first runs fill the page cache and fontconfig's caches; not counted.
for i in 1 2 3; do
    for ((v = 0; v < count; ++v)); do run "${names[v]}" "${bins[v]}"; done
done
for ((i = 0; i < runs; ++i)); do
    for ((k = 0; k < count; ++k)); do
        v=$(((i + k) % count))
        run "${names[v]}" "${bins[v]}" record
    done
done

awk -v order="${names[*]}" '
function sort_in_place(a, n,    i, j, t) {
    for (i = 2; i <= n; ++i)
        for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
}
function quantile(a, n, q,    pos, lo) {
    pos = 1 + q * (n - 1); lo = int(pos)
    return lo >= n ? a[n] : a[lo] + (pos - lo) * (a[lo + 1] - a[lo])
}
# "median [25th-75th percentile]" of one measure of one variant
function summary(name, m,    a, i, n) {
    n = count[name]
    for (i = 1; i <= n; ++i) a[i] = value[name, m, i]
    sort_in_place(a, n)
    median[name, m] = quantile(a, n, 0.5)
    return sprintf("%6.1f [%5.1f-%5.1f]", median[name, m], quantile(a, n, 0.25), quantile(a, n, 0.75))
}
# fields: name start main-start shown end peak-KiB
{
    n = ++count[$1]
    value[$1, 1, n] = ($4 - $2) * 1000
    value[$1, 2, n] = ($3 - $2) * 1000
    value[$1, 3, n] = ($4 - $3) * 1000
    value[$1, 4, n] = ($5 - $4) * 1000
    value[$1, 5, n] = $6 / 1024
}
END {
    split(order, names, " ")
    printf "%-10s %4s  %-20s  %-20s  %-20s  %-20s  %-20s\n", "variant", "runs", "start-up ms", "exec to main ms", \
        "main to shown ms", "shown to exit ms", "peak RSS MiB"
    for (j = 1; j in names; ++j) {
        printf "%-10s %4d", names[j], count[names[j]]
        for (m = 1; m <= 5; ++m) printf "  %-20s", summary(names[j], m)
        printf "\n"
    }
    printf "\nratio of medians to %s:\n", names[1]
    for (j = 2; j in names; ++j)
        printf "%-10s start-up %.3f   main to shown %.3f   peak RSS %.3f\n", names[j], \
            median[names[j], 1] / median[names[1], 1], median[names[j], 3] / median[names[1], 3], \
            median[names[j], 5] / median[names[1], 5]
}' "$raw"
