#!/usr/bin/env bash
# Compile-checks the macOS build without a Mac: the AppKit "Serious error" box against
# GNUstep's AppKit headers, and every portable source of the engine and the host library
# with clang, the macOS compiler, with warnings as errors. Nothing is linked: there is no macOS SDK here.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh gobjc++ libgnustep-gui-dev clang-16

# GNUstep's flags, less its dependency-file output.
objc_flags=()
for flag in $(gnustep-config --objc-flags); do
  case $flag in -MMD | -MP) ;; *) objc_flags+=("$flag") ;; esac
done
gcc_include=$(gcc -print-file-name=include)
common=(-std=c++17 -Wall -Wextra -Werror -ffp-contract=off -fvisibility=hidden -DONDREL_BUILDING_LIBRARY
  -Isrc -Iinclude -fsyntax-only)

echo "== src/core/MessageBox_mac.mm (GNUstep AppKit)"
# scripts/macos-check supplies the few libdispatch declarations Debian has no headers for.
clang++-16 -x objective-c++ -fobjc-runtime=gcc "${objc_flags[@]}" -idirafter "$gcc_include" \
  -Iscripts/macos-check "${common[@]}" src/core/MessageBox_mac.mm

echo "== portable C++ sources"
failed=0
count=0
while IFS= read -r source; do
  count=$((count + 1))
  clang++-16 "${common[@]}" "$source" || { echo "FAILED: $source"; failed=$((failed + 1)); }
done < <(find src host -name '*.cpp' ! -name '*_windows.cpp' ! -name '*_linux.cpp' | sort)
if [ $failed -ne 0 ]; then
  echo "macOS compile check: $failed of $count sources failed"
  exit 1
fi
echo "macOS compile check passed: MessageBox_mac.mm and $count C++ sources"
