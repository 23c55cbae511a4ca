#!/usr/bin/env bash
# The Debian package of the build tree: makes it with cpack -G DEB, checks that
# `dpkg-deb --contents` lists the install layout under /usr and that its Depends name the
# Debian package of every shared library the library links, unpacks it with dpkg into a
# scratch root (a database of its own there; the configure step of `dpkg -i` would run
# ldconfig inside that root, which holds nothing else), and builds and runs the consumer
# against the unpacked files by pkg-config.
#
# package-test.sh BUILD_DIR SOURCE_DIR VERSION C_COMPILER "HOST_FLAGS"   (as install-test.sh)
set -euo pipefail
# shellcheck disable=SC2034 # test, version, cc and host_flags are read by consumer.sh
test=package-test build=$1 source=$2 version=$3 cc=$4 host_flags=${5:-}
# shellcheck source=consumer.sh
. "$source/tests/install/consumer.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
debs=("$work"/out/*.deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "cpack made no single .deb"
fi
deb=${debs[0]}
[ "$(basename "$deb")" = "vexo-module-config_${version}_amd64.deb" ] || fail "the package is $(basename "$deb"), not of version $version"
library_names "$version"

# The layout, as dpkg-deb lists it.
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' >"$work/contents"
expected=(/usr/lib/libVexoModuleConfig.so "/usr/lib/$soname" "/usr/lib/$realname" /usr/lib/pkgconfig/vexo-module-config.pc
          /usr/lib/cmake/VexoModuleConfig/VexoModuleConfigConfig.cmake
          /usr/lib/cmake/VexoModuleConfig/VexoModuleConfigConfigVersion.cmake
          /usr/lib/cmake/VexoModuleConfig/VexoModuleConfigTargets.cmake)
for header in "$source"/c/include/*.h; do
  expected+=("/usr/include/vexo/$(basename "$header")")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || { cat "$work/contents"; fail "the package does not hold $path"; }
done
[ "$(grep -c '^/usr/include/vexo/.' "$work/contents")" = "$(ls "$source"/c/include/*.h | wc -l)" ] ||
  fail "include/vexo in the package holds other files than the public headers"

# Into a scratch root.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --log=/dev/null --force-depends --unpack "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg --unpack into the scratch root failed"; }
dpkg --root="$root" -L vexo-module-config | grep -qxF "/usr/lib/$soname" ||
  fail "the scratch root's dpkg database does not list the library"
library=$root/usr/lib/$soname
[ -e "$library" ] || fail "no library in the scratch root"

# Depends: the package of each shared library the library needs, as the host's dpkg knows it.
depends=$(dpkg-deb -f "$deb" Depends)
dependencies=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
owner() {
  local path=$1 candidate
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
    dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return 0
  done
  return 1
}
for needed in $(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  # "name => path (address)", or "path (address)" for the dynamic loader itself.
  path=$(ldd "$library" | awk -v name="$needed" '$1 == name {print $3} substr($1, length($1) - length(name)) == "/" name {print $1}' | head -1)
  [ -n "$path" ] || fail "the loader finds no $needed"
  package=$(owner "$path") || fail "no Debian package holds $path"
  grep -qxF "$package" <<<"$dependencies" || fail "Depends ($depends) does not name $package, which holds $needed"
done

# A host built against the unpacked files.
pkgconfig_consumer "$root/usr" "$work/consumer"
echo "package-test: $(basename "$deb"): layout, Depends ($depends), scratch root and consumer pass"
