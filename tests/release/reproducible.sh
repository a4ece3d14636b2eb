#!/usr/bin/env bash
# Two release builds of the source tree, from clones in two folders, one
# after the other and the second in another time zone, locale and umask,
# give the same bytes in each of the four release files; a difference is
# shown by diffoscope. Each build's SHA256SUMS names those four files and
# `sha256sum -c` accepts it.
# Usage: reproducible.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/release_build.sh"
# The caller's certificate would sign them, its source time date them.
unset SOURCE_DATE_EPOCH KELVOR_SIGN_PKCS12 KELVOR_SIGN_PASSWORD KELVOR_SIGN_TIMESTAMP_URL

now() { date +%s%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }

commit=$(source_commit "$source_dir")
clone_source "$source_dir" "$commit" "$work/first/kelvor"
start=$(now)
release_build "$work/first/kelvor" "$work/first/out"
t_first=$(seconds_since "$start")

clone_source "$source_dir" "$commit" "$work/a/longer/path/src"
start=$(now)
(umask 077; TZ=Pacific/Kiritimati LC_ALL=cs_CZ.UTF-8 release_build "$work/a/longer/path/src" "$work/second")
t_second=$(seconds_since "$start")

version=$(sed -n 's/^project(Kelvor VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
files="Kelvor.exe kelvor-$version-portable.zip kelvor-$version.msi kelvor_${version}_amd64.deb"
for out in "$work/first/out" "$work/second"; do
    listed=$(awk '{ print $2 }' "$out/SHA256SUMS" | sort | xargs)
    [ "$listed" = "$(xargs -n1 <<< "$files" | sort | xargs)" ] || fail "$out/SHA256SUMS lists $listed"
    (cd "$out" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c refuses $out/SHA256SUMS"
done

differ=""
for file in $files; do
    if ! cmp -s "$work/first/out/$file" "$work/second/$file"; then
        differ+=" $file"
        diffoscope --text - --max-text-report-size 200000 --timeout 120 \
            "$work/first/out/$file" "$work/second/$file" >&2 || true
    fi
done
[ -z "$differ" ] || fail "the two builds differ in$differ"

echo "release: first build ${t_first} s, second ${t_second} s"
echo "release: reproducible: passed"
