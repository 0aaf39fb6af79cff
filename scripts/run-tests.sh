#!/usr/bin/env bash
# Sets up what is missing, builds everything with warnings as errors and runs the tests,
# and the internal tests again on the plain lanes; then the other platforms from this
# machine: the macOS build compile-checked, the Windows DLL cross-built and its test suite
# run under wine, and its "Serious error" dialog shown on a virtual display, and the AArch64
# build cross-built and its test suite run under qemu. ONDREL_NATIVE_ONLY=1 leaves out the
# other platforms, ONDREL_SKIP_AARCH64=1 the AArch64 one alone.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release -DONDREL_WARNINGS_AS_ERRORS=ON
cmake --build build-tests -j"$jobs"
ctest --test-dir build-tests --output-on-failure -j"$jobs"

# The same golden hashes and engine tests with the plain lanes forced.
bash scripts/test-plain-lanes.sh

# Sanitizer builds, the thread sanitizer and the fuzzer; ONDREL_SKIP_RELIABILITY=1 leaves them out.
[ "${ONDREL_SKIP_RELIABILITY:-0}" = 1 ] || bash scripts/run-reliability.sh

if [ "${ONDREL_NATIVE_ONLY:-0}" != 1 ]; then
  bash scripts/check-macos.sh
  bash scripts/test-windows.sh
  bash scripts/test-windows-dialog.sh
  [ "${ONDREL_SKIP_AARCH64:-0}" = 1 ] || bash scripts/test-aarch64.sh
fi
