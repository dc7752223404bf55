# zarvo_add_test(NAME [OWN_MAIN] SOURCES... LIBS ...): one GoogleTest executable per area.
#
# Native builds use the installed GoogleTest and discover the cases by running the
# executable. A cross-build for Windows compiles GoogleTest from source with the same
# compiler, registers the cases from the sources (the executable cannot run on the
# build machine) and runs each case under Wine through the emulator the toolchain file
# names, every case in a fresh prefix copied from one booted once per ctest run.
set(ZARVO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross-builds")
set(ZARVO_WINE_TEST_TIMEOUT 180 CACHE STRING "Seconds one test may run under Wine")

if(ZARVO_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    if(NOT EXISTS ${ZARVO_GTEST_SOURCE_DIR}/CMakeLists.txt)
      message(FATAL_ERROR "No GoogleTest sources in ${ZARVO_GTEST_SOURCE_DIR}; run scripts/install-deps windows")
    endif()
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # GoogleTest's own Win32 threading; no pthread emulation to ship.
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    add_subdirectory(${ZARVO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(ZARVO_WINE_PRISTINE ${CMAKE_BINARY_DIR}/wine-pristine)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

# Under Wine: the one prefix that every test's own prefix is copied from, booted before
# the first test of a ctest run and removed after the last.
function(zarvo_add_wine_fixture)
  get_property(done GLOBAL PROPERTY ZARVO_WINE_FIXTURE_ADDED)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY ZARVO_WINE_FIXTURE_ADDED TRUE)
  set(runner ${CMAKE_CROSSCOMPILING_EMULATOR})
  list(GET runner 0 runner)
  add_test(NAME wine-prefix-boot COMMAND ${runner} --make-pristine ${ZARVO_WINE_PRISTINE})
  add_test(NAME wine-prefix-remove COMMAND ${runner} --remove-pristine ${ZARVO_WINE_PRISTINE})
  set_tests_properties(wine-prefix-boot PROPERTIES FIXTURES_SETUP zarvo_wine TIMEOUT 400)
  set_tests_properties(wine-prefix-remove PROPERTIES FIXTURES_CLEANUP zarvo_wine TIMEOUT 60)
endfunction()

# Marks tests as run under Wine: they need the prefix fixture and a time limit.
function(zarvo_wine_test_properties)
  zarvo_add_wine_fixture()
  # The runner stops a test at the limit and cleans up; ctest's own limit is a last resort.
  math(EXPR hard_limit "${ZARVO_WINE_TEST_TIMEOUT} + 30")
  set_tests_properties(${ARGN} PROPERTIES
    FIXTURES_REQUIRED zarvo_wine
    TIMEOUT ${hard_limit}
    ENVIRONMENT "ZARVO_WINE_PRISTINE=${ZARVO_WINE_PRISTINE};ZARVO_WINE_TIMEOUT=${ZARVO_WINE_TEST_TIMEOUT}")
endfunction()

# OWN_MAIN: the test has a main() of its own.
function(zarvo_add_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest $<$<NOT:$<BOOL:${ARG_OWN_MAIN}>>:GTest::gtest_main>)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(CMAKE_CROSSCOMPILING AND WIN32)
    if(NOT MSVC)
      # Nothing beside the executable: it runs in an empty prefix.
      target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    gtest_add_tests(TARGET ${name} SOURCES ${ARG_SOURCES} TEST_LIST cases)
    if(cases)
      zarvo_wine_test_properties(${cases})
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
