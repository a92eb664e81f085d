#!/usr/bin/env bash
# Installs the Debian packages of the whole stack that are not there yet.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  clang libclang-rt-14-dev lld
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev qt6-multimedia-dev
  libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
  libsqlite3-dev libprotobuf-dev protobuf-compiler libssl-dev libmpv-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  openssl fonts-noto-cjk fonts-noto-color-emoji xvfb xauth xdotool
  libxcb1-dev
  clang libclang-rt-14-dev
  linux-perf
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
