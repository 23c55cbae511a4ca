# The KNXnet/IP server simulator: the fake server and the simulated KNX devices it serves, and
# the program knxnetip-sim on them, which C host programs start to reach a server over
# 127.0.0.1. Included by the top-level CMakeLists.txt, so every build makes it, the release
# build too; nothing here needs a test framework. tests/CMakeLists.txt leaves these sources out
# of tarvo_test_support, which links tarvo_simulation instead.
#
# A device model that knxnetip-sim serves (a row of KnxNetIpSimulator::devices()) joins
# TARVO_SIMULATION_SOURCES with its source.

set(TARVO_SIMULATION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FakeKnxNetIpServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KnxNetIpSimulator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OddFraming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimulatedApplicationDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimulatedBus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimulatedMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimulatedModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimulatedTransportDevice.cpp)
set(TARVO_SIMULATION_MAIN ${CMAKE_CURRENT_LIST_DIR}/KnxNetIpSimMain.cpp)

add_library(tarvo_simulation STATIC ${TARVO_SIMULATION_SOURCES})
# The include root of the tests: "support/FakeKnxNetIpServer.h".
target_include_directories(tarvo_simulation PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tarvo_simulation PUBLIC VexoModuleConfigStatic)
tarvo_apply_options(tarvo_simulation)
tarvo_precompile(tarvo_simulation)
# The simulated devices build their frames from a few constant octets and a range insert.
tarvo_vector_bounds_warnings_off(tarvo_simulation)

add_executable(knxnetip-sim ${TARVO_SIMULATION_MAIN})
target_link_libraries(knxnetip-sim PRIVATE tarvo_simulation)
tarvo_apply_options(knxnetip-sim)
