# Compiler warnings and sanitizers shared by the library and the tests.
function(tarvo_apply_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TARVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TARVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARVO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Every object carries libFuzzer's coverage hooks; only the fuzz programs link its driver.
  set(TARVO_SANITIZE "address;undefined")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TARVO_SANITIZE)
  string(REPLACE ";" "," _tarvo_san "${TARVO_SANITIZE}")
  add_compile_options(-fsanitize=${_tarvo_san} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_tarvo_san})
  if(_tarvo_san MATCHES "thread")
    # asio's fenced blocks use atomic_thread_fence, which gcc warns about under ThreadSanitizer.
    add_compile_options(-Wno-tsan)
  endif()
  if(_tarvo_san MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
