# shellcheck shell=bash disable=SC2154 # $test, $source, $cc and $host_flags are the caller's
# Shared by the install and package tests (sourced): their failure report and the consumer
# built by pkg-config.
#   fail TEXT...                                   reports and ends the test
#   pkgconfig_consumer PREFIX OUTPUT [SOURCES...]  builds consumer/consumer.c and SOURCES with
#                                                  the flags of the .pc below PREFIX/lib, then
#                                                  runs it against PREFIX/lib
# Both read $test (the test's name), $source, $cc and $host_flags.

fail() {
  echo "$test: $*" >&2
  exit 1
}

pkgconfig_consumer() {
  local prefix=$1 output=$2 flags
  shift 2
  flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs vexo-module-config) ||
    fail "pkg-config finds no vexo-module-config below $prefix"
  # shellcheck disable=SC2086 # the flags are words
  "$cc" -std=c11 -pedantic -Wall -Wextra -Werror $host_flags "$source/tests/install/consumer/consumer.c" "$@" \
    -o "$output" $flags -lm || fail "the consumer did not build with: $flags"
  LD_LIBRARY_PATH=$prefix/lib "$output" || fail "the consumer built by pkg-config failed against $prefix"
}
