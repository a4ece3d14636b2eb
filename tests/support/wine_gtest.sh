#!/usr/bin/env bash
# Runs a whole GoogleTest executable as one Wine process: each start costs
# a quarter of a second, and a start can fail for Wine's own reasons. A run
# that never reached GoogleTest's first line is such a failure, not a
# failed test: it says so and is tried once more. The cases' results go to
# XML beside the executable as well.
# Usage: wine_gtest.sh EXE [GTEST_ARGS...]
set -uo pipefail
exe=$1
shift
# A program that shows windows takes a lane of its own.
if [ "${KELVOR_SHOWS_WINDOWS:-}" = 1 ]; then
    source "$(dirname "$0")/../win32/wine_prefix.sh"
    use_wine_lane
fi
xml="${exe%.exe}.xml"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
    wine "$exe" --gtest_output="xml:Z:${xml//\//\\}" "$@" 2>&1 | tee "$out"
    status=${PIPESTATUS[0]}
    grep -q '^\[==========\] Running' "$out" && exit "$status"
    echo "Wine did not start $(basename "$exe") (attempt $attempt, exit $status, nothing from GoogleTest)" >&2
done
exit 1
