# Warnings and sanitizers shared by every target of the project.
add_library(tessik_options INTERFACE)
add_library(tessik::options ALIAS tessik_options)
target_compile_options(tessik_options INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
# The binding layer's detailed error texts are part of the Python surface.
target_compile_definitions(tessik_options INTERFACE PYBIND11_DETAILED_ERROR_MESSAGES)

if(TESSIK_SANITIZE)
  string(REPLACE "," ";" _sanitizers "${TESSIK_SANITIZE}")
  foreach(_s IN LISTS _sanitizers)
    add_compile_options(-fsanitize=${_s})
    add_link_options(-fsanitize=${_s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fno-sanitize-recover=all)
endif()

# tessik_add_gtest(NAME SOURCES... LIBS ... [PREFIX p]): one GoogleTest executable registered
# with ctest; PREFIX starts its tests' names, for tests that another executable runs too.
function(tessik_add_gtest name)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tessik::options GTest::gtest GTest::gtest_main Threads::Threads)
  set(_prefix)
  if(ARG_PREFIX)
    set(_prefix TEST_PREFIX ${ARG_PREFIX})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST ${_prefix}
                       PROPERTIES ENVIRONMENT "TESSIK_TEST=1")
endfunction()

# tessik_add_bench(NAME SOURCES... LIBS ...): a native benchmark that prints its rows as JSON.
function(tessik_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tessik::options Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
