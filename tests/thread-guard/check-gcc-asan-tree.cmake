# cmake -P, with SOURCE (this folder), TREE, GENERATOR and LAUNCHER (the tree's compiler launcher:
# ccache, or empty): the thread guard's folder alone (gcc-asan) configured in TREE with gcc,
# AddressSanitizer and UndefinedBehaviorSanitizer, built, and its tests run there. Skipped, with
# the message the test expects, where gcc, g++ or gcc's AddressSanitizer runtime is missing.
find_program(TARVO_GCC gcc)
find_program(TARVO_GXX g++)
if(NOT TARVO_GCC OR NOT TARVO_GXX)
  message("thread guard not checked under gcc's AddressSanitizer: gcc or g++ is missing")
  return()
endif()
execute_process(COMMAND ${TARVO_GXX} -print-file-name=libasan.so OUTPUT_VARIABLE runtime
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${runtime}" OR NOT EXISTS "${runtime}")
  message("thread guard not checked under gcc's AddressSanitizer: g++ has no libasan")
  return()
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: ${result}")
  endif()
endfunction()
# The launcher (env CCACHE_DEPEND=1 ccache) and the sanitizers are lists, each one argument of
# cmake: their semicolons are escaped, so that run() does not split them. The tree's cache is to
# hold them whole.
string(REPLACE ";" "\\;" launcher "${LAUNCHER}")
run(${CMAKE_COMMAND} -S ${SOURCE}/gcc-asan -B ${TREE} -G ${GENERATOR} -DCMAKE_C_COMPILER=${TARVO_GCC}
    -DCMAKE_CXX_COMPILER=${TARVO_GXX} "-DCMAKE_C_COMPILER_LAUNCHER=${launcher}"
    "-DCMAKE_CXX_COMPILER_LAUNCHER=${launcher}" "-DTARVO_SANITIZE=address\\;undefined" -DTARVO_WERROR=ON)
load_cache(${TREE} READ_WITH_PREFIX configured_ TARVO_SANITIZE CMAKE_CXX_COMPILER_LAUNCHER)
if(NOT configured_TARVO_SANITIZE STREQUAL "address;undefined"
   OR NOT configured_CMAKE_CXX_COMPILER_LAUNCHER STREQUAL "${LAUNCHER}")
  message(FATAL_ERROR "${TREE} is configured with TARVO_SANITIZE=${configured_TARVO_SANITIZE} and "
                      "the launcher ${configured_CMAKE_CXX_COMPILER_LAUNCHER}, not address;undefined and ${LAUNCHER}")
endif()
run(${CMAKE_COMMAND} --build ${TREE})
run(${CMAKE_CTEST_COMMAND} --test-dir ${TREE} --output-on-failure)
