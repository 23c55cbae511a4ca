#!/usr/bin/env bash
# Installs the Debian packages needed to build and test the library (idempotent; run as root).
# Beside the build tools and libraries it installs the real peers the tests talk to: tshark and
# text2pcap (an independent dissector of the wire formats), knxd with iproute2 (a KNXnet/IP server
# in a network namespace), zbarimg and rsvg-convert (an independent QR code reader), and Google
# Benchmark for bench/, and clang with its runtime libraries (libFuzzer and the sanitizers) for
# the sanitizer tree and the fuzz targets in fuzz/ (scripts/test.sh, scripts/fuzz.sh) with lld, which
# links their programs, and clang-scan-deps (clang-tools), with which the source check finds the
# files a test source includes (tests/sources), and dpkg-dev and file, with which cpack finds the
# Debian package's dependencies (scripts/package.sh).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache git procps dpkg-dev file
  libpoco-dev libboost-dev libasio-dev libfmt-dev libqrcodegencpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev lld clang-tools
  tshark iproute2 knxd knxd-tools zbar-tools librsvg2-bin
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # tshark's package asks whether non-root users may capture; the tests only read capture files.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
  # knxd's package would start its service (in the host's network); the tests start their own
  # knxd in a network namespace. Where no policy says otherwise, a temporary one stops the
  # packages' services from starting while they install.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy"
    chmod +x "$policy"
    trap 'rm -f "$policy"' EXIT
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Under systemd the package also enables its units; they stay disabled and stopped.
if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
  systemctl disable --now knxd.service knxd.socket >/dev/null 2>&1 || true
fi
