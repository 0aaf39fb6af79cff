#!/usr/bin/env bash
# Shows the Windows "Serious error" dialog for real: runs the dialog test of the Windows
# build (scripts/test-windows.sh builds it) on a virtual X display. Screenshots land in
# BUILD_DIR/dialog-test/. BUILD_DIR (default build-win) names the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh xvfb xauth xdotool imagemagick fonts-wine
build=${BUILD_DIR:-build-win}
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "No Windows build in $build: run scripts/test-windows.sh first" >&2
  exit 1
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target ondrel-serious-error-demo

export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all
wineserver_bin="$(dirname "$(sed -n 's/^ONDREL_WINE_LOADER:FILEPATH=//p' "$build/CMakeCache.txt")")/wineserver"
# Verbose: the log shows the window sizes and where the screenshots went. The wine
# programs end before the display does.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
  status=0
  ctest --test-dir "$1" -L dialog --verbose || status=$?
  timeout 30 "$2" -w 2>/dev/null || true
  exit $status' _ "$build" "$wineserver_bin"
