# cmake -P: the selection of the threaded marks (cmake/TarvoThreadedTests.cmake) on folders of
# the tree's shape. It fails on a wrong selection, then ends on a misspelt mark, which must stop
# it naming that mark alone (the pass expression of the test threaded_marks_select_folders).
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TarvoThreadedTests.cmake)
set(dirs kernel kernel/tl knx knx/cemi knxqr stack/core)
foreach(case "kernel/... knx stack/...|kernel kernel/tl knx stack/core" "knx/...|knx knx/cemi")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 marks)
  list(GET case 1 expected)
  separate_arguments(marks)
  separate_arguments(expected)
  tarvo_select_threaded_dirs(selected MARKS ${marks} DIRS ${dirs})
  if(NOT selected STREQUAL expected)
    message(FATAL_ERROR "${marks} selected ${selected}, not ${expected}")
  endif()
endforeach()
tarvo_select_threaded_dirs(selected MARKS knx stak/... DIRS ${dirs})
message(FATAL_ERROR "the misspelt mark stak/... was let through")
