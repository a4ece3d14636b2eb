#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in the current
# directory (where it keeps kvalifikace.hid). Needs a display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/deps.sh" run
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$root/build-release" --target Kelvor
exec "$root/build-release/app/Kelvor"
