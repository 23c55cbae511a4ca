#!/usr/bin/env bash
# Installs the dependencies, builds the library and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/sanitize
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTARVO_BUILD_TESTS=ON -DTARVO_WERROR=ON "-DTARVO_SANITIZE=address;undefined" \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
cmake --build "$build" --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
