#!/usr/bin/env bash
# tools/run.sh without a display ends at once, saying in Czech and English
# what is missing, before it installs or builds anything: the commands it
# would run for that are stand-ins here that leave a mark.
# Usage: run_without_display.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/bin"
for command in cmake dpkg-query apt-get sudo ninja; do
    printf '#!/bin/sh\ntouch %s/ran-%s\n' "$work" "$command" > "$work/bin/$command"
    chmod +x "$work/bin/$command"
done
status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$work/bin:$PATH" \
    timeout 10 bash "$source_dir/tools/run.sh") > "$work/out" 2>&1 || status=$?
cat "$work/out"
[ "$status" -ne 124 ] || fail "tools/run.sh did not end within 10 s"
[ "$status" -ne 0 ] || fail "tools/run.sh ended with success"
for word in "grafické prostředí" "needs a display" DISPLAY WAYLAND_DISPLAY; do
    grep -q -- "$word" "$work/out" || fail "the message lacks \"$word\""
done
ran=$(cd "$work" && ls ran-* 2> /dev/null || true)
[ -z "$ran" ] || fail "it went on to run: $ran"
echo "run without display: passed"
