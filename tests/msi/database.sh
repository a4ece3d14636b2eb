#!/usr/bin/env bash
# What Wine does not enforce, read from the package itself: Windows would
# ask for administrator rights or install for every user without these, and
# would run a 64-bit program's components in the 32-bit view.
# Usage: database.sh KELVOR_MSI
set -euo pipefail
msi=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
summary=$(msiinfo suminfo "$msi")
field() { sed -n "s/^$1: //p" <<< "$summary"; }
table() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }

[ "$(field Template)" = "x64;1029" ] || fail "platform and language $(field Template)"
# Word count bit 3: no elevation needed (per-user); bit 1: compressed.
(( $(field Source | cut -d' ' -f1) & 8 )) || fail "the package asks for elevation"
if table Property | cut -f1 | grep -qx -e ALLUSERS -e MSIINSTALLPERUSER; then
    fail "the package sets its own install scope"
fi
table Component | awk -F '\t' 'int($4 / 256) % 2 == 0 { print "FAIL: component " $1 " is 32-bit"; bad = 1 } END { exit bad }'
[ "$(msiinfo export "$msi" _ForceCodepage | tr -d '\r' | sed -n 3p | cut -f1)" = 1250 ] \
    || fail "the database is not in code page 1250"
echo "msi database: passed"
