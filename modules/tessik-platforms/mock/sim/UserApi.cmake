# The simulator as users drive it: description checks, attachment, virtual clock,
# pictures and the test-suite reset.
target_sources(tessik_mock PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RobotParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VirtualClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Simulation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SvgWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MockReset.cpp)

tessik_add_gtest(sim_api_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ConfigCheckTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/VirtualClockTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/SimulationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PictureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MockResetTest.cpp
  LIBS tessik::mock)
