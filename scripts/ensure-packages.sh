#!/usr/bin/env bash
# Installs the Debian packages that building and testing kvhelp needs, when they are missing.
# As root it runs apt-get; otherwise it names the command to run and fails.
# Usage: scripts/ensure-packages.sh [extra-package ...]
set -euo pipefail

packages=(g++ clang libclang-rt-14-dev cmake ninja-build pkg-config libncurses-dev libgtest-dev
          libgmock-dev libbenchmark-dev tmux "$@")
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "kvhelp needs these Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
