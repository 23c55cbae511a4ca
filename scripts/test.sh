#!/usr/bin/env bash
# Installs the dependencies, builds the library and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; the test programs that tests/CMakeLists.txt does
# not mark as threaded (TARVO_THREADED_TEST_DIRS) have its thread guard linked in, which fails a
# program that starts a thread. The marked programs then run once more under
# ThreadSanitizer: the target tarvo_threaded_tests builds them and the C host programs, and ctest
# runs the tests with the label "threaded"; TARVO_TSAN=0 skips that pass.
# Extra arguments go to the first ctest run (for example -R PropertyCollection or -LE slow).
#
# The first tree (build/sanitize, clang; scripts/sanitize-tree.sh) also holds the libFuzzer
# programs, on the same objects, which scripts/fuzz.sh then runs. The ThreadSanitizer tree
# (build/tsan) is built with gcc, the release build's compiler, so both compilers' warnings
# stay errors. Both trees compile the test programs in unity batches.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
. scripts/sanitize-tree.sh

build=$tarvo_sanitize_tree
tarvo_configure_sanitize_tree
cmake --build "$build" --parallel "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "$@"

if [ "${TARVO_TSAN:-1}" != "0" ]; then
  tsan=build/tsan
  cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTARVO_BUILD_TESTS=ON -DTARVO_WERROR=ON -DTARVO_SANITIZE=thread -DTARVO_UNITY_BUILD=ON -DTARVO_PRECOMPILED_HEADERS=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="$tarvo_debug_flags" -DCMAKE_C_FLAGS_DEBUG="$tarvo_debug_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=gold"
  cmake --build "$tsan" --parallel "$jobs" --target tarvo_threaded_tests
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  # Among them threaded_programs_built, which fails when a marked program is missing or none of
  # its tests carries the label: ctest -L threaded would pass over it.
  ctest --test-dir "$tsan" --output-on-failure --parallel "$jobs" -L threaded
fi
