#!/usr/bin/env bash
# The Release build, as tools/release.sh configures it, compiles and links
# the program with what Debian's packages get from dpkg-buildflags
# (hardening=+all): lintian sees PIE, RELRO and binding at start in the
# package, but cannot see the checked functions where no call has a size
# the compiler knows, nor the stack protector.
# Usage: hardening.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake -S "$source_dir" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > "$work/cmake.log" 2>&1 ||
    { cat "$work/cmake.log" >&2; fail "configure"; }
# What building the program would run, without running it.
ninja -C "$work" -t commands app/Kelvor > "$work/commands"
compiles=$(grep -E ' -c [^ ]+\.cpp$' "$work/commands" || true)
[ -n "$compiles" ] || fail "no compile commands for the program"
# Position-independent: -fPIE for the program's own files, -fPIC for the
# libraries it links, which serves the same.
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Werror=format-security '-fPI[EC]'; do
    missing=$(grep -v -E -e " $flag " <<< "$compiles" | sed 's/.* -c //' || true)
    [ -z "$missing" ] || fail "compiled without $flag: $missing"
done
link=$(grep -E ' -o app/Kelvor( |$)' "$work/commands")
for flag in -Wl,-z,relro -Wl,-z,now -pie; do
    grep -q -e " $flag " <<< "$link " || fail "linked without $flag: $link"
done
echo "hardening: $(wc -l <<< "$compiles") compiles and the link carry Debian's flags"
