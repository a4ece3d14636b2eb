#!/usr/bin/env bash
# A release build given a throw-away code-signing certificate signs
# Kelvor.exe, before the installer and the zip take it, and the installer:
# osslsigncode verifies both, SHA-256, against that certificate and refuses
# a copy of either with one byte changed. Under Wine the signed installer
# still installs the signed Kelvor.exe, which still starts and saves.
# Usage: signed.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
own_wine=0
xvfb_pid=""
installed=no
cleanup() {
    # Nothing of it is left installed for the other installer tests.
    if [ "$installed" = yes ]; then wine msiexec /x "$(windows_path "$msi")" /qn > /dev/null 2>&1 || true; fi
    if [ "$own_wine" = 1 ]; then
        wineserver -k 2> /dev/null || true
        [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/release_build.sh"

# Self-signed, for code signing only; its password has a space and a quote.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kelvor test signing" \
    -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null
password="test's password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/sign.pfx" \
    -passout fd:3 3< <(printf '%s' "$password")
unset SOURCE_DATE_EPOCH KELVOR_SIGN_TIMESTAMP_URL
export KELVOR_SIGN_PKCS12="$work/sign.pfx" KELVOR_SIGN_PASSWORD="$password"

clone_source "$source_dir" "$(source_commit "$source_dir")" "$work/kelvor"
release_build "$work/kelvor" "$work/out" windows
exe=$work/out/Kelvor.exe
msi=$(echo "$work"/out/kelvor-*.msi)
zip=$(echo "$work"/out/kelvor-*-portable.zip)
verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" > "$work/verify.log" 2>&1; }
for file in "$exe" "$msi"; do
    verify "$file" || { cat "$work/verify.log" >&2; fail "${file##*/} is not signed by the certificate"; }
    grep -q 'Message digest algorithm *: SHA256' "$work/verify.log" \
        || { cat "$work/verify.log" >&2; fail "${file##*/} is not signed with SHA-256"; }
    # One byte in the middle: the program's code, the installer's cabinet.
    cp "$file" "$work/changed"
    python3 -c 'import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(f.seek(0, 2) // 2)
    byte = f.read(1)[0]
    f.seek(-1, 1)
    f.write(bytes([byte ^ 1]))' "$work/changed"
    if verify "$work/changed"; then fail "a changed copy of ${file##*/} passes the check"; fi
done
python3 "$here/../msi/portable_zip.py" "$zip" "$exe" > /dev/null || fail "the zip does not hold the signed Kelvor.exe"

source "$here/../msi/windows.sh"
source "$here/../win32/wine_prefix.sh"
# Run alone, with a prefix of its own: the installer's Documents\Kelvor
# goes into this test's folder.
if [ "${KELVOR_WINE_READY:-}" != 1 ]; then
    export HOME="$work/home"
    mkdir "$HOME"
fi
ensure_wine_env "$work" || fail "no Wine environment"
installed=yes
wine msiexec /i "$(windows_path "$msi")" /qn > /dev/null 2>&1 || true
installed_exe="$(shell_folder 'Local AppData')\\Programs\\Kelvor\\Kelvor.exe"
cmp -s "$(unix_path "$installed_exe")" "$exe" || fail "the signed installer did not install the signed Kelvor.exe"
mkdir "$work/data"
bash "$here/../msi/save_once.sh" "$installed_exe" "$(windows_path "$work/data")" \
    || fail "the signed Kelvor.exe did not save"
head -c 441 /dev/zero > "$work/saved.hid"
printf '\001' | dd of="$work/saved.hid" bs=1 seek=$((21 * 3 + 2)) conv=notrunc status=none
cmp -s "$work/data/kvalifikace.hid" "$work/saved.hid" || fail "no kvalifikace.hid with Fikar Igor at the Vrtačka"
echo "release: signed: passed"
