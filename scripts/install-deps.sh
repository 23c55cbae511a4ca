#!/usr/bin/env bash
# Installs the Debian packages needed to build and test the library (idempotent; run as root).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache git
  libpoco-dev libboost-dev libasio-dev libfmt-dev libqrcodegencpp-dev
  libgtest-dev libgmock-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
