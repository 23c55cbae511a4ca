# Compiler warnings and sanitizers shared by the library and the tests.
function(tarvo_apply_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TARVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tarvo_exit_time_destructors_check(target): with TARVO_EXIT_TIME_DESTRUCTORS (clang), a static or
# function-local static object of the target's own units whose type needs a destructor is an
# error (-Wexit-time-destructors). Threads may still run while the process ends, and none of the
# library's objects may be destroyed under them: such an object is trivially destructible or held
# by utility::lasting (src/utility/Lasting.h). For the library's objects and its header check;
# third-party headers are system headers, in which the compiler reports nothing, and the tests
# are not checked. The sanitizer tree (scripts/sanitize-tree.sh) turns it on.
function(tarvo_exit_time_destructors_check target)
  if(TARVO_EXIT_TIME_DESTRUCTORS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "TARVO_EXIT_TIME_DESTRUCTORS needs clang (CC=clang CXX=clang++)")
    endif()
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Werror=exit-time-destructors>)
  endif()
endfunction()

# tarvo_vector_bounds_warnings_off(target): GCC 12 at -O2 reports false -Warray-bounds,
# -Wstringop-overread and -Wstringop-overflow in std::vector code on a few octets (a vector made
# from a braced list and the rest inserted at its end, a short vector filled in a loop), which
# the simulated devices, the test support and the seed corpus program build their frames with;
# the library itself is clean without this.
function(tarvo_vector_bounds_warnings_off target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow>)
  endif()
endfunction()

# Build speed-ups for the test trees of scripts/test.sh; the delivered build uses neither, and the
# header check (tests/headers) compiles every header alone without them.
# - TARVO_UNITY_BUILD: each test program's units are compiled in batches, each batch one
#   translation unit. The library is not: its sources keep file-local helpers of the same names
#   (logger(), telegram aliases) that would collide.
# - TARVO_PRECOMPILED_HEADERS: the standard, POCO, Boost and {fmt} headers most sources include
#   (and GoogleTest's for the test programs) are parsed once per target into a precompiled header
#   that every unit of the target starts from. The library's sources define no macro before their
#   includes, so starting from these headers changes nothing they mean.
function(tarvo_unity_build target batch)
  if(TARVO_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # gcc takes the sources that a batch includes for headers, and warns that each test class
    # on a fixture of the source's anonymous namespace has a base of internal linkage, as it
    # rightly would in a header. The headers themselves keep the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

set(TARVO_PRECOMPILED
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstring>
  <exception> <functional> <iterator> <map> <memory> <mutex> <optional> <set> <string> <thread>
  <type_traits> <utility> <vector>
  <Poco/Dynamic/Var.h> <Poco/Event.h> <Poco/Exception.h> <Poco/Logger.h> <Poco/Mutex.h>
  <Poco/Timestamp.h> <Poco/Types.h>
  <boost/signals2/connection.hpp> <boost/signals2/signal.hpp>
  <fmt/format.h>)
# tarvo_precompile(target [more headers...]): the target's own precompiled header.
# clang writes the header's time into the precompiled header, which keeps ccache from serving it.
function(tarvo_precompile target)
  if(TARVO_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${TARVO_PRECOMPILED} ${ARGN})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>)
  endif()
endfunction()
# tarvo_precompile_reuse(target owner): the owner's precompiled header, built with the same flags.
function(tarvo_precompile_reuse target owner)
  if(TARVO_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${owner})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>)
  endif()
endfunction()

if(TARVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARVO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  if(NOT TARVO_SANITIZE)
    set(TARVO_SANITIZE "address;undefined")
  elseif(NOT "address" IN_LIST TARVO_SANITIZE)
    message(FATAL_ERROR "TARVO_FUZZ needs TARVO_SANITIZE to hold address")
  endif()
  # libFuzzer's coverage hooks go into the library's objects and the fuzz targets' own units
  # (tarvo_fuzz_coverage); only the fuzz programs link its driver (-fsanitize=fuzzer). Other
  # programs linking the same objects get the hooks' defaults from the sanitizer runtime.
  set(TARVO_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
endif()
function(tarvo_fuzz_coverage target)
  if(TARVO_FUZZ)
    target_compile_options(${target} PRIVATE ${TARVO_FUZZ_COVERAGE})
  endif()
endfunction()

if(TARVO_SANITIZE)
  string(REPLACE ";" "," _tarvo_san "${TARVO_SANITIZE}")
  add_compile_options(-fsanitize=${_tarvo_san} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_tarvo_san})
  if(_tarvo_san MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # asio's fenced blocks use atomic_thread_fence, which gcc warns about under ThreadSanitizer.
    add_compile_options(-Wno-tsan)
  endif()
  if(_tarvo_san MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang keeps the C++ part of its sanitizer runtimes (UndefinedBehaviorSanitizer's checks of
    # dynamic types) apart: a C program on the library links it, and the C++ library it needs.
    set(TARVO_SANITIZE_C_LINK -fsanitize-link-c++-runtime -lstdc++)
    add_link_options("$<$<LINK_LANGUAGE:C>:${TARVO_SANITIZE_C_LINK}>")
  endif()
endif()
