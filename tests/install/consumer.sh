# shellcheck shell=bash disable=SC2154 # $test, $source, $version, $cc and $host_flags are the caller's
# Shared by the install and package tests (sourced): their failure report, the names the
# library's version gives its files, and the consumer built by pkg-config.
#   fail TEXT...                                   reports and ends the test
#   library_names VERSION                          sets realname (libVexoModuleConfig.so.VERSION)
#                                                  and soname: while the major version is 0
#                                                  libVexoModuleConfig.so.MAJOR.MINOR, from 1 on
#                                                  libVexoModuleConfig.so.MAJOR
#   pkgconfig_consumer PREFIX OUTPUT [SOURCES...]  builds consumer/consumer.c and SOURCES with
#                                                  the flags of the .pc below PREFIX/lib, then
#                                                  runs it against PREFIX/lib
# They read $test (the test's name), $source, $version, $cc and $host_flags.

fail() {
  echo "$test: $*" >&2
  exit 1
}

library_names() {
  local major minor
  IFS=. read -r major minor _ <<<"$1"
  realname=libVexoModuleConfig.so.$1
  if [ "$major" = 0 ]; then
    soname=libVexoModuleConfig.so.$major.$minor
  else
    soname=libVexoModuleConfig.so.$major
  fi
}

pkgconfig_consumer() {
  local prefix=$1 output=$2 flags
  shift 2
  flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs vexo-module-config) ||
    fail "pkg-config finds no vexo-module-config below $prefix"
  [ "$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --modversion vexo-module-config)" = "$version" ] ||
    fail "pkg-config gives vexo-module-config another version than $version"
  # shellcheck disable=SC2086 # the flags are words
  "$cc" -std=c11 -pedantic -Wall -Wextra -Werror $host_flags "$source/tests/install/consumer/consumer.c" "$@" \
    -o "$output" $flags -lm || fail "the consumer did not build with: $flags"
  LD_LIBRARY_PATH=$prefix/lib "$output" || fail "the consumer built by pkg-config failed against $prefix"
}
