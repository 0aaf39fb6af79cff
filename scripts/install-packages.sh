#!/usr/bin/env bash
# Installs the Debian packages a job needs, when any is missing, without their recommended
# packages (wine and clang would otherwise bring in far more than the checks use).
#   install-packages.sh [build]   compilers, CMake, GoogleTest, Google Benchmark, libsndfile,
#                                 pkg-config, and the LV2 SDK and tools (lv2-dev with
#                                 lv2_validate, sordi for its checker, lilv-utils for lv2apply /
#                                 lv2ls / lv2info / lv2bench, liblilv-dev for the plugin tests'
#                                 host): everything the build and the tests need (the default)
#   install-packages.sh example   build, plus matplotlib for the demo's overview picture
#   install-packages.sh speed     build, plus hyperfine and numpy for the renderer's speed figures
#   install-packages.sh reliability  build, plus clang 16 with its sanitizer and libFuzzer
#                                 runtimes and the LLVM tools (the symbolizer) for
#                                 scripts/run-reliability.sh
#   install-packages.sh aarch64   the AArch64 cross build (scripts/test-aarch64.sh): the cross
#                                 compiler, qemu's user-mode emulator, GoogleTest's sources,
#                                 Debian's arm64 builds of libsndfile, lilv and the LV2 SDK
#                                 (adding the arm64 architecture to dpkg first), and the
#                                 build machine's CMake and LV2 tools, which check the bundle
#   install-packages.sh PACKAGE...   the packages named (the cross-platform checks' tools)
set -euo pipefail

build=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libsndfile1-dev
       lv2-dev sordi lilv-utils liblilv-dev)
case "${1:-build}" in
  build) packages=("${build[@]}") ;;
  example) packages=("${build[@]}" python3-matplotlib) ;;
  speed) packages=("${build[@]}" hyperfine python3-numpy) ;;
  reliability) packages=("${build[@]}" clang-16 libclang-rt-16-dev llvm-16) ;;
  aarch64) packages=(cmake make pkg-config lv2-dev sordi lilv-utils g++-aarch64-linux-gnu qemu-user googletest
                     libsndfile1-dev:arm64 liblilv-dev:arm64 lv2-dev:arm64) ;;
  *) packages=("$@") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  # A package of another architecture needs that architecture known to dpkg before the
  # package lists are read.
  for p in "${missing[@]}"; do
    case "$p" in
      *:*) arch=${p##*:}
           [ "$arch" = "$(dpkg --print-architecture)" ] || dpkg --print-foreign-architectures | grep -qx "$arch" ||
             "${sudo_cmd[@]}" dpkg --add-architecture "$arch" ;;
    esac
  done
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
