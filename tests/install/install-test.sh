#!/usr/bin/env bash
# The installed library as a host meets it: installs the build tree into a temporary prefix,
# checks the layout, then builds the consumer program twice against the installed files, once
# with the flags of `pkg-config --cflags --libs vexo-module-config` (with a second translation
# unit that includes every installed header) and once as a CMake project with
# find_package(VexoModuleConfig), and runs both.
#
# install-test.sh BUILD_DIR SOURCE_DIR VERSION C_COMPILER "HOST_FLAGS"
# VERSION is the project's version, from which the library's file name and SONAME follow.
# HOST_FLAGS go to every compile and link of the consumers: a library built with sanitizers
# needs their runtime in the host program (-fsanitize=...), as any host of such a build does.
set -euo pipefail
# shellcheck disable=SC2034 # test, version, cc and host_flags are read by consumer.sh
test=install-test build=$1 source=$2 version=$3 cc=$4 host_flags=${5:-}
here=$source/tests/install
# shellcheck source=consumer.sh
. "$here/consumer.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }

# The layout: the library under its version's name, its SONAME link and the linker's link.
library_names "$version"
lib=$prefix/lib
[ -f "$lib/$realname" ] && [ ! -L "$lib/$realname" ] || fail "lib/$realname is missing"
[ -L "$lib/$soname" ] || fail "lib/$soname is not a link"
[ -L "$lib/libVexoModuleConfig.so" ] || fail "lib/libVexoModuleConfig.so is not a link"
for link in "$soname" libVexoModuleConfig.so; do
  [ "$(readlink -f "$lib/$link")" = "$(readlink -f "$lib/$realname")" ] || fail "lib/$link does not lead to lib/$realname"
done
recorded=$(readelf -d "$lib/$realname" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$recorded" = "$soname" ] || fail "SONAME is '$recorded', not $soname"
# Once loaded it stays loaded: a dlclose leaves it mapped (README, "Loading and unloading").
readelf -d "$lib/$realname" | grep -q 'Flags:.*NODELETE' || fail "lib/$realname is not marked NODELETE"
for header in "$source"/c/include/*.h; do
  cmp -s "$header" "$prefix/include/vexo/$(basename "$header")" || fail "include/vexo/$(basename "$header") is not c/include's"
done
[ "$(ls "$prefix/include/vexo" | wc -l)" = "$(ls "$source"/c/include/*.h | wc -l)" ] ||
  fail "include/vexo holds other files than the public headers"
for file in pkgconfig/vexo-module-config.pc cmake/VexoModuleConfig/VexoModuleConfigConfig.cmake \
            cmake/VexoModuleConfig/VexoModuleConfigConfigVersion.cmake cmake/VexoModuleConfig/VexoModuleConfigTargets.cmake; do
  [ -f "$lib/$file" ] || fail "lib/$file is missing"
done

# By pkg-config, with every installed header in a translation unit of its own.
headers=$work/headers.c
for header in "$prefix"/include/vexo/*.h; do
  echo "#include <$(basename "$header")>"
done >"$headers"
echo "int consumer_headers_compile;" >>"$headers"
pkgconfig_consumer "$prefix" "$work/consumer_pkgconfig" "$headers"

# By find_package, as a CMake project of its own.
cmake -S "$here/consumer" -B "$work/cmake" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$host_flags" -DCMAKE_EXE_LINKER_FLAGS="$host_flags" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "find_package(VexoModuleConfig) failed"; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the CMake consumer did not build"; }
# Its build tree links the installed library by its run path, and by its SONAME.
readelf -d "$work/cmake/consumer_cmake" | grep -qF "$lib" || fail "the CMake consumer does not use the installed library"
readelf -d "$work/cmake/consumer_cmake" | grep -qF "Shared library: [$soname]" || fail "the CMake consumer does not need $soname"
"$work/cmake/consumer_cmake" || fail "the CMake consumer failed"

# A host that asks for an earlier minor version (another SONAME while the major version is 0)
# is refused.
IFS=. read -r major minor _ <<<"$version"
if [ "$major" = 0 ] && [ "$minor" -gt 0 ]; then
  older=$work/older
  mkdir -p "$older"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(older LANGUAGES NONE)\nfind_package(VexoModuleConfig 0.%s REQUIRED)\n' \
    "$((minor - 1))" >"$older/CMakeLists.txt"
  if cmake -S "$older" -B "$older/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/older.log" 2>&1; then
    fail "find_package(VexoModuleConfig 0.$((minor - 1))) accepted version $version"
  fi
  grep -qF "$version" "$work/older.log" || { cat "$work/older.log"; fail "the refusal does not name version $version"; }
fi
echo "install-test: layout, pkg-config and CMake consumers pass"
