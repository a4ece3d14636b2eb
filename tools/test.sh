#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh run test

# The core once more under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVOR_CORE_ONLY=ON -DKELVOR_SANITIZE=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-san
ctest --test-dir build-san --output-on-failure

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DKELVOR_BENCHMARKS=ON
cmake --build build
ctest --test-dir build --output-on-failure

# The core once more for Windows, its tests under Wine.
bash tools/test-windows.sh
