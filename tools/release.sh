#!/usr/bin/env bash
# Builds the release files in Release from this source tree, in build
# folders of their own made afresh, and puts them in OUT_DIR (release/ by
# default) with SHA256SUMS, which `sha256sum -c SHA256SUMS` checks:
# Kelvor.exe, kelvor-VERSION.msi and kelvor-VERSION-portable.zip for
# Windows, kelvor_VERSION_amd64.deb for Debian (or the PART named alone).
# Two runs on one commit give the same bytes, wherever and whenever they
# run: every time in the files is the commit's (SOURCE_DATE_EPOCH, which
# the tools read), and nothing of the build's folder, user or locale goes
# in. With KELVOR_SIGN_PKCS12 and KELVOR_SIGN_PASSWORD in the environment
# the Windows files are signed (packaging/windows/sign.sh).
# Usage: release.sh [OUT_DIR [windows|linux]]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-release}")
parts=${2:-windows linux}
bash tools/deps.sh run windows
source tools/ccache.sh

# A tree without git, as `git archive` makes it, has the commit's time as
# its files' time.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if [ -e .git ]; then
        SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
    else
        SOURCE_DATE_EPOCH=$(stat -c %Y CMakeLists.txt)
    fi
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022

mkdir -p "$out"
rm -f "$out/SHA256SUMS"
files=()
if [[ " $parts " == *" windows "* ]]; then
    rm -rf build-release-win
    cmake -S . -B build-release-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${cache_flags[@]}" > /dev/null
    cmake --build build-release-win -j2 --target msi zip
    files+=(build-release-win/app/Kelvor.exe build-release-win/kelvor-*.msi build-release-win/kelvor-*-portable.zip)
fi
if [[ " $parts " == *" linux "* ]]; then
    rm -rf build-release
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        "${cache_flags[@]}" > /dev/null
    cmake --build build-release -j2
    (cd build-release && cpack -G DEB > /dev/null)
    files+=(build-release/kelvor_*_amd64.deb)
fi
cp "${files[@]}" "$out"
(cd "$out" && sha256sum -- "${files[@]##*/}" > SHA256SUMS)
cat "$out/SHA256SUMS"
