#!/usr/bin/env bash
# Installs the Debian packages a job needs, when any is missing.
#   install-deps.sh [build]   compilers, CMake, GoogleTest, Google Benchmark, libsndfile, and the
#                             LV2 SDK and tools (lv2-dev with lv2_validate, sordi for its
#                             checker, lilv-utils for lv2apply / lv2ls / lv2info / lv2bench,
#                             liblilv-dev for the plugin tests' host): everything the build
#                             and the tests need (the default)
#   install-deps.sh example   build, plus matplotlib for the demo's overview picture
#   install-deps.sh speed     build, plus hyperfine and numpy for the renderer's speed figures
#   install-deps.sh reliability  build, plus clang 16 with its sanitizer and libFuzzer runtimes
#                             and the LLVM tools (the symbolizer) for scripts/run-reliability.sh
set -euo pipefail

job=${1:-build}
packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libsndfile1-dev
          lv2-dev sordi lilv-utils liblilv-dev)
case "$job" in
  build) ;;
  example) packages+=(python3-matplotlib) ;;
  speed) packages+=(hyperfine python3-numpy) ;;
  reliability) packages+=(clang-16 libclang-rt-16-dev llvm-16) ;;
  *) echo "install-deps.sh: unknown job '$job' (build, example, speed or reliability)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
