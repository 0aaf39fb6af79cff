#!/usr/bin/env bash
# Compile-checks the macOS build without a Mac: the AppKit "Serious error" box against
# GNUstep's AppKit headers, and every portable source of the engine and the host library
# with clang, the macOS compiler, with warnings as errors, for x86-64 and again for arm64 (the
# NEON lanes and the FPCR mode; Linux's AArch64 headers stand in for the SDK's). Nothing is
# linked: there is no macOS SDK here. The AArch64 Linux build (scripts/test-aarch64.sh)
# runs that arm64 code.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh gobjc++ libgnustep-gui-dev clang-16 g++-aarch64-linux-gnu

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

failed=0
count=0
for target in x86_64-linux-gnu aarch64-linux-gnu; do
  echo "== portable C++ sources, $target"
  while IFS= read -r source; do
    count=$((count + 1))
    clang++-16 --target=$target "${common[@]}" "$source" || { echo "FAILED ($target): $source"; failed=$((failed + 1)); }
  done < <(find src host -name '*.cpp' ! -name '*_windows.cpp' ! -name '*_linux.cpp' | sort)
done
if [ $failed -ne 0 ]; then
  echo "macOS compile check: $failed of $count compilations failed"
  exit 1
fi
echo "macOS compile check passed: MessageBox_mac.mm and $count C++ compilations (x86-64 and arm64)"
