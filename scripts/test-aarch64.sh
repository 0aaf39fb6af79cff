#!/usr/bin/env bash
# Cross-compiles the engine, its tests, the renderer, the examples and the LV2 bundle for
# 64-bit ARM Linux (NEON lanes, FPCR flush-to-zero) and runs the test suite under qemu's
# user-mode emulator through CTest, the golden-output hashes included. Benchmarks are not
# built (Debian has no arm64 Google Benchmark installed beside the native one); CTest skips
# the lv2apply tests and lv2bench's run of the installed bundle (the build machine's tools
# cannot load an arm64 plugin), and the installed-package consumer test is not registered
# in a cross build.
#   BUILD_DIR (default build-aarch64) names the build folder; JOBS (default: the number of
#   processors) the parallel build and test jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh aarch64
build=${BUILD_DIR:-build-aarch64}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
  -DONDREL_WARNINGS_AS_ERRORS=ON -DONDREL_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
