# Run by ctest after the include files of gtest_discover_tests (tests/CMakeLists.txt), which set
# <program>_TESTS and <program>_SLOW_TESTS for every program that was built; the file generated
# beside them sets TARVO_THREADED_PROGRAMS and TARVO_GUARDED_PROGRAMS (the programs with the thread
# guard linked in). The slow tests carry the label "slow", the tests of the threaded programs the
# label "threaded". A program that was not built has no lists, and its <program>_NOT_BUILT entry
# no label.
macro(tarvo_set_tests list property value)
  if(${list})
    set_tests_properties(${${list}} PROPERTIES ${property} "${value}")
  endif()
endmacro()

foreach(program IN LISTS TARVO_THREADED_PROGRAMS)
  tarvo_set_tests(${program}_TESTS LABELS threaded)
  tarvo_set_tests(${program}_SLOW_TESTS LABELS "slow;threaded")
endforeach()
foreach(program IN LISTS TARVO_GUARDED_PROGRAMS)
  tarvo_set_tests(${program}_SLOW_TESTS LABELS slow)
endforeach()
