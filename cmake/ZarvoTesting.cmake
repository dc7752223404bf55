# zarvo_add_test(NAME [OWN_MAIN] [WINE_ONE_RUN [WINE_OWN_RUN CASES...]] SOURCES... LIBS ...):
# one GoogleTest executable per area. zarvo_test_load(...): what the heavy cases need.
#
# Native builds use the installed GoogleTest and discover the cases by running the
# executable. A cross-build for Windows compiles GoogleTest from source with the same
# compiler, registers the cases from the sources (the executable cannot run on the
# build machine) and runs each case under Wine through the emulator the toolchain file
# names, every case in a fresh prefix copied from one booted once per ctest run; or, for
# executables whose cases leave nothing behind that the next could see (WINE_ONE_RUN),
# all of them in one Wine run, which saves Wine's start-up for every case.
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

# OWN_MAIN: the test has a main() of its own. Under Wine, WINE_ONE_RUN: one ctest test named
# after the executable runs every case in one Wine process, but for the WINE_OWN_RUN cases: each
# of those is a test of its own, named after the case (as for an environment of its own).
function(zarvo_add_test name)
  cmake_parse_arguments(ARG "OWN_MAIN;WINE_ONE_RUN" "" "SOURCES;LIBS;WINE_OWN_RUN" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest $<$<NOT:$<BOOL:${ARG_OWN_MAIN}>>:GTest::gtest_main>)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(CMAKE_CROSSCOMPILING AND WIN32)
    if(NOT MSVC)
      # Nothing beside the executable: it runs in an empty prefix.
      target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    if(ARG_WINE_ONE_RUN)
      set(cases "")
      foreach(case IN LISTS ARG_WINE_OWN_RUN)
        add_test(NAME ${case} COMMAND ${name} --gtest_filter=${case})
        # A case renamed or gone would otherwise pass by running nothing.
        set_tests_properties(${case} PROPERTIES FAIL_REGULAR_EXPRESSION "Running 0 tests")
        list(APPEND cases ${case})
      endforeach()
      list(JOIN ARG_WINE_OWN_RUN ":" own)
      add_test(NAME ${name} COMMAND ${name} $<$<BOOL:${own}>:--gtest_filter=-${own}>)
      zarvo_wine_test_properties(${name} ${cases})
      # Every case in one run: the longest Windows test, started first.
      set_tests_properties(${name} PROPERTIES COST 1000)
    else()
      gtest_add_tests(TARGET ${name} SOURCES ${ARG_SOURCES} TEST_LIST cases)
      if(cases)
        zarvo_wine_test_properties(${cases})
      endif()
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# zarvo_test_load(TARGET CASES REGEX [COST N] [PROCESSORS N]): the cases of TARGET whose names match
# REGEX are heavy. COST ranks them (ctest starts the costliest first, and keeps no timings of its
# own before a build's first run); PROCESSORS is how many processors they keep busy, of the ctest
# run's jobs, and how many threads they may start (ZARVO_TEST_THREADS, see tests/common/test_threads.h).
# ctest starts a test of several processors only when that many are free at once, which seldom
# happens among many short tests: such tests want a COST above those of one processor, so that
# they start first and follow one another. Under Wine it applies to the cases registered one by
# one; a WINE_ONE_RUN test holds all its cases.
function(zarvo_test_load target)
  cmake_parse_arguments(ARG "" "CASES;COST;PROCESSORS" "" ${ARGN})
  if(NOT ARG_CASES OR NOT (ARG_COST OR ARG_PROCESSORS))
    message(FATAL_ERROR "zarvo_test_load(${target}): CASES and a COST or PROCESSORS, please")
  endif()
  set(properties "")
  if(ARG_COST)
    list(APPEND properties COST ${ARG_COST})
  endif()
  if(ARG_PROCESSORS)
    list(APPEND properties PROCESSORS ${ARG_PROCESSORS})
  endif()
  set(threads ZARVO_TEST_THREADS=${ARG_PROCESSORS})
  if(CMAKE_CROSSCOMPILING AND WIN32)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
      if(test MATCHES "^${ARG_CASES}$")
        set_tests_properties(${test} PROPERTIES ${properties})
        if(ARG_PROCESSORS)
          set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${threads})
        endif()
      endif()
    endforeach()
  else()
    # The cases are known only once the executable has listed them: the properties are set then, by
    # a file that ctest reads after the list of discovered cases.
    if(ARG_PROCESSORS)
      list(APPEND properties ENVIRONMENT ${threads})
    endif()
    get_property(count DIRECTORY PROPERTY ZARVO_TEST_LOAD_FILES)
    if(NOT count)
      set(count 0)
    endif()
    math(EXPR count "${count} + 1")
    set_property(DIRECTORY PROPERTY ZARVO_TEST_LOAD_FILES ${count})
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_load_${count}.cmake)
    file(WRITE ${file}
      "foreach(test IN LISTS ${target}_TESTS)\n"
      "  if(test MATCHES [==[^${ARG_CASES}$]==])\n"
      "    set_tests_properties(\"\${test}\" PROPERTIES ${properties})\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  endif()
endfunction()
