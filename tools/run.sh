#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in the current
# directory (where it keeps kvalifikace.hid). Needs a display: without one it
# says so before installing or building anything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Kelvor potřebuje grafické prostředí: není nastaveno DISPLAY (X11) ani WAYLAND_DISPLAY (Wayland)." >&2
    echo "Spusťte jej v terminálu grafického prostředí (přes SSH s ssh -X)." >&2
    echo "Kelvor needs a display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set." >&2
    echo "Start it from a terminal of a graphical desktop (over SSH with ssh -X)." >&2
    exit 1
fi
bash "$root/tools/deps.sh" run
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$root/build-release" --target Kelvor
exec "$root/build-release/app/Kelvor"
