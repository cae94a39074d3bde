#!/usr/bin/env bash
# Sets up everything, builds, lays out the program root in build/root/ and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIN_TESTS=OFF -DQUORIN_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/root/Bin/quorin "$@"
