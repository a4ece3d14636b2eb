#!/usr/bin/env bash
# Runs a test binary as an unprivileged user when started as root, because
# root writes read-only files and folders; the binary is copied where that
# user can reach it.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cp "$1" "$dir/"
shift_bin="$dir/$(basename "$1")"
shift
cd "$dir"
HOME="$dir" setpriv --reuid=65534 --regid=65534 --clear-groups -- "$shift_bin" "$@"
