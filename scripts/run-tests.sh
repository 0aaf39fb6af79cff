#!/usr/bin/env bash
# Sets up what is missing, builds everything with warnings as errors and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release -DONDREL_WARNINGS_AS_ERRORS=ON
cmake --build build-tests -j"$jobs"
ctest --test-dir build-tests --output-on-failure -j"$jobs"
