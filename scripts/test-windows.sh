#!/usr/bin/env bash
# Cross-compiles the Windows DLL and the test programs with MinGW-w64 and runs the test
# suite under wine through CTest (the build folder's wine prefix, no display). The
# "Serious error" dialog test is left to scripts/test-windows-dialog.sh.
#   BUILD_DIR (default build-win) names the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake make g++-mingw-w64-x86-64-posix googletest wine wine64
build=${BUILD_DIR:-build-win}
jobs=$(nproc 2>/dev/null || echo 2)

# Wine never needs a display here; without one it cannot pop up anything either.
unset DISPLAY WAYLAND_DISPLAY

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DONDREL_WARNINGS_AS_ERRORS=ON -DONDREL_BUILD_BENCHMARKS=OFF -DONDREL_BUILD_TOOLS=OFF

# Create the wine prefix before the build's test discovery runs the programs under wine:
# the first start takes a while.
export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_loader=$(sed -n 's/^ONDREL_WINE_LOADER:FILEPATH=//p' "$build/CMakeCache.txt")
[ -d "$WINEPREFIX" ] || "$wine_loader" wineboot --init >/dev/null 2>&1 || true

cmake --build "$build" -j"$jobs"
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE dialog || status=$?

# Let this prefix's wine server end on its own before leaving.
timeout 30 "$(dirname "$wine_loader")/wineserver" -w 2>/dev/null || true
exit $status
