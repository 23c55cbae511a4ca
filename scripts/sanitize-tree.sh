# Sourced by scripts/test.sh and scripts/fuzz.sh: the one tree both build in, build/sanitize.
# clang with AddressSanitizer and UndefinedBehaviorSanitizer; the library's objects carry
# libFuzzer's coverage hooks, so the same objects serve the test programs, the corpus replays
# and the libFuzzer programs (TARVO_FUZZ). Each test program is compiled in unity batches
# (TARVO_UNITY_BUILD). Line tables are all a sanitizer report needs (file and
# line of every frame); full debug information would double the objects and the time to build
# and link them. lld links the programs; the shared library keeps the default linker, whose
# export table (tests/c: c_exported_symbols) is the one delivered. An object of the library's
# sources that would be destroyed at exit fails the build (TARVO_EXIT_TIME_DESTRUCTORS).
tarvo_debug_flags="-O1 -g1"
tarvo_sanitize_tree=build/sanitize

tarvo_configure_sanitize_tree() {
  local build=$tarvo_sanitize_tree
  # A tree that another compiler configured (gcc made this tree before) is made anew.
  if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' "$build/CMakeCache.txt"; then
    rm -rf "$build"
  fi
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTARVO_BUILD_TESTS=ON -DTARVO_WERROR=ON -DTARVO_FUZZ=ON "-DTARVO_SANITIZE=address;undefined" \
    -DTARVO_UNITY_BUILD=ON -DTARVO_PRECOMPILED_HEADERS=ON -DTARVO_EXIT_TIME_DESTRUCTORS=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="$tarvo_debug_flags" -DCMAKE_C_FLAGS_DEBUG="$tarvo_debug_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld" "$@"
}
