# Run by ctest after the include files of gtest_discover_tests (tests/CMakeLists.txt), which set
# <program>_TESTS and <program>_SLOW_TESTS for every program that was built; the file generated
# beside them sets TARVO_THREADED_PROGRAMS, TARVO_GUARDED_PROGRAMS (pairs of program and folder)
# and TARVO_THREAD_GUARD. The slow tests carry the label "slow", the tests of the threaded
# programs the label "threaded"; the tests of every other program run with the thread guard
# preloaded. A program that was not built has no lists, and its <program>_NOT_BUILT entry no
# label.
macro(tarvo_set_tests list property value)
  if(${list})
    set_tests_properties(${${list}} PROPERTIES ${property} "${value}")
  endif()
endmacro()

foreach(program IN LISTS TARVO_THREADED_PROGRAMS)
  tarvo_set_tests(${program}_TESTS LABELS threaded)
  tarvo_set_tests(${program}_SLOW_TESTS LABELS "slow;threaded")
endforeach()
while(TARVO_GUARDED_PROGRAMS)
  list(POP_FRONT TARVO_GUARDED_PROGRAMS program folder)
  set(guard "LD_PRELOAD=${TARVO_THREAD_GUARD};TARVO_THREAD_GUARD_FOLDER=${folder}")
  tarvo_set_tests(${program}_TESTS ENVIRONMENT "${guard}")
  tarvo_set_tests(${program}_SLOW_TESTS ENVIRONMENT "${guard}")
  tarvo_set_tests(${program}_SLOW_TESTS LABELS slow)
endwhile()
