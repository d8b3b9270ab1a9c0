#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev   # the Windows toolchain and static zlib
  wine wine64 libgnutls30                          # Wine 8, with WinHTTP's TLS
  googletest                                       # built from source for both targets
  clang-19 libclang-rt-19-dev                      # native build: sanitizers and libFuzzer
  zlib1g-dev                                       # native build: zlib for the ZIP reader
  openssl python3 python3-pip                      # the test CA, the local mirror server, the offline pack
  zip unzip libarchive-tools p7zip-full curl       # archives made by other tools, download baselines
  osslsigncode                                     # Authenticode signatures of the release
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
