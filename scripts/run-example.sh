#!/usr/bin/env bash
# Sets up what is missing, builds the library and runs the example host.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs" --target ondrel-example
./build/examples/ondrel-example
