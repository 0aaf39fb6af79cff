#!/usr/bin/env bash
# Installs Debian packages when any is missing: by default those the native build, tests
# and tools need; or the ones named as arguments (the cross-platform checks' tools, whose
# recommended packages are left out to keep the installation short).
set -euo pipefail

apt_options=(-y -qq)
if [ $# -gt 0 ]; then
  packages=("$@")
  apt_options+=(--no-install-recommends)
else
  packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install "${apt_options[@]}" "${missing[@]}"
fi
