#!/usr/bin/env bash
# Builds the release library (scripts/build.sh) and makes its Debian package with cpack:
# build/release/package/vexo-module-config_<version>_amd64.deb, the install layout under /usr.
# Its Depends are the Debian packages of the shared libraries the library links, found by
# dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
out=build/release/package
rm -f "$out"/*.deb
cpack -G DEB --config build/release/CPackConfig.cmake -B "$out"
for deb in "$out"/*.deb; do
  dpkg-deb --info "$deb"
  echo "Package: $deb"
done
