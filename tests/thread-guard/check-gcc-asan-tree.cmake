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
run(${CMAKE_COMMAND} -S ${SOURCE}/gcc-asan -B ${TREE} -G ${GENERATOR} -DCMAKE_C_COMPILER=${TARVO_GCC}
    -DCMAKE_CXX_COMPILER=${TARVO_GXX} "-DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER}"
    "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}" "-DTARVO_SANITIZE=address;undefined" -DTARVO_WERROR=ON)
run(${CMAKE_COMMAND} --build ${TREE})
run(${CMAKE_CTEST_COMMAND} --test-dir ${TREE} --output-on-failure)
