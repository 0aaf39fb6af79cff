#!/usr/bin/env bash
# Builds the internal test program (ondrel-tests) with the plain lane backend forced
# (ONDREL_VECTOR_BACKEND=plain) and runs it whole: the golden-output hashes, the models',
# processors', filters' and engine tests and the lane tables, on the lanes that no
# desktop target picks. The hashes are the same ones the native backends must give.
#   BUILD_DIR (default build-plain) names the build folder; JOBS (default: the number of
#   processors) the parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-plain}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DONDREL_WARNINGS_AS_ERRORS=ON -DONDREL_VECTOR_BACKEND=plain \
  -DONDREL_BUILD_TOOLS=OFF -DONDREL_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$jobs" --target ondrel-tests
# One process for the whole program: its tests share no state that needs CTest's isolation.
"$build/tests/ondrel-tests"
