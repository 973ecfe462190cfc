# The Windows build's side of tests/dependencies.cmake: sets
# quorl_build_tests from QUORL_TESTS and whether the GoogleTest sources are
# there to be built with the cross compiler (Debian's package googletest
# puts them in /usr/src/googletest). Wine runs the tests.
set(QUORL_GOOGLETEST_SOURCE /usr/src/googletest
    CACHE PATH "GoogleTest sources to build with the cross compiler")
string(TOUPPER "${QUORL_TESTS}" quorl_tests_choice)
set(quorl_build_tests OFF)
include(${PROJECT_SOURCE_DIR}/cmake/tests_choice.cmake)

if(quorl_tests_choice STREQUAL "AUTO" OR QUORL_TESTS)
  find_program(QUORL_WINE wine)
  set(quorl_tests_missing "")
  if(NOT EXISTS ${QUORL_GOOGLETEST_SOURCE}/CMakeLists.txt)
    list(APPEND quorl_tests_missing "the GoogleTest sources")
  endif()
  if(NOT QUORL_WINE)
    list(APPEND quorl_tests_missing "Wine")
  endif()
  quorl_decide_tests("${quorl_tests_missing}" "quorl.exe" "the Windows tests"
                     "googletest wine64 wine")
endif()
