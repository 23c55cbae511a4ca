#!/usr/bin/env bash
# Installs the dependencies, builds the library and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. The threaded suites (connector, system,
# kernel, stack, access, services, the C interface with its host programs, and the module
# configuration) then run once more under ThreadSanitizer; TARVO_TSAN=0 skips that pass.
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
  # One program per test folder (tests/kernel/ll -> test_kernel_ll), as tests/CMakeLists.txt names them.
  threaded=()
  for dir in $(find tests/connector tests/system tests/kernel tests/stack tests/access tests/services tests/c tests/moduleconfig -name '*Test.cpp' -printf '%h\n' 2>/dev/null | sort -u); do
    name=${dir#tests/}
    threaded+=("test_${name//\//_}")
  done
  # The C host programs and the exported-symbol checks (tests/c/CMakeLists.txt).
  threaded+=(tarvo_c_host)
  if [ ${#threaded[@]} -gt 0 ]; then
    cmake --build "$tsan" --parallel "$jobs" --target "${threaded[@]}"
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    # Programs not built here show up as *_NOT_BUILT entries; leave those out, the corpus
    # replays (label fuzz), which run single-threaded in the first pass, and the install and
    # package tests and the check of the return-code table in docs/c-interface.md (label
    # delivery) and the checks of the include structure (label structure), which the first
    # pass runs.
    ctest --test-dir "$tsan" --output-on-failure --parallel "$jobs" -E '_NOT_BUILT' -LE 'fuzz|delivery|structure'
  fi
fi
