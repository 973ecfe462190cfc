# Decides whether the tests are built, from QUORL_TESTS and what is
# installed; sets quorl_build_tests. The tests need GoogleTest and libvterm
# (found through pkg-config); the program needs neither.
set(quorl_test_packages "pkg-config libgtest-dev libgmock-dev libvterm-dev")
string(TOUPPER "${QUORL_TESTS}" quorl_tests_choice)
set(quorl_build_tests OFF)

if(quorl_tests_choice STREQUAL "AUTO" OR QUORL_TESTS)
  find_package(GTest QUIET)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
  endif()
  set(quorl_tests_missing "")
  if(NOT GTest_FOUND)
    list(APPEND quorl_tests_missing "GoogleTest")
  endif()
  if(NOT PkgConfig_FOUND)
    list(APPEND quorl_tests_missing "pkg-config")
  elseif(NOT VTERM_FOUND)
    list(APPEND quorl_tests_missing "libvterm")
  endif()
  list(JOIN quorl_tests_missing " and " quorl_tests_missing)

  if(NOT quorl_tests_missing)
    set(quorl_build_tests ON)
  elseif(quorl_tests_choice STREQUAL "AUTO")
    message(NOTICE "quorl: building the program without its tests: ${quorl_tests_missing} "
                   "not found (Debian: apt-get install ${quorl_test_packages})")
  else()
    message(FATAL_ERROR "quorl: the tests need ${quorl_tests_missing}, not found. Install them "
                        "(Debian: apt-get install ${quorl_test_packages}) or configure with "
                        "-DQUORL_TESTS=OFF to build the program alone.")
  endif()
endif()
