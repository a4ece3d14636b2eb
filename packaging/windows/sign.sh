#!/usr/bin/env bash
# Signs a Windows file (Kelvor.exe, the MSI) in place with Authenticode,
# SHA-256 digests, when the build is given a certificate:
#   KELVOR_SIGN_PKCS12          the certificate and its key, a .pfx file
#   KELVOR_SIGN_PASSWORD        its password
#   KELVOR_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (optional), so
#                               that the signature outlives the certificate
# Without a certificate it does nothing: an unsigned build stays the same
# bytes from build to build, which a signature's time would not.
# Usage: sign.sh FILE
set -euo pipefail
file=$1
[ -n "${KELVOR_SIGN_PKCS12:-}" ] || exit 0
options=(-pkcs12 "$KELVOR_SIGN_PKCS12" -h sha256 -n Kelvor)
if [ -n "${KELVOR_SIGN_TIMESTAMP_URL:-}" ]; then
    options+=(-ts "$KELVOR_SIGN_TIMESTAMP_URL")
fi
# The password goes through a pipe: on the command line every process
# listing would show it.
osslsigncode sign "${options[@]}" -readpass <(printf '%s' "${KELVOR_SIGN_PASSWORD:-}") \
    -in "$file" -out "$file.signed" > /dev/null || { rm -f "$file.signed"; exit 1; }
mv "$file.signed" "$file"
