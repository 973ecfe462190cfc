# What QUORL_TESTS decides once the tests' needs have been looked for, the
# same for both builds: sets quorl_build_tests in the caller's scope. AUTO
# builds the tests when nothing is missing and otherwise leaves them out with
# a notice; ON stops the configure. `missing` is a list of what was not
# found, `packages` the Debian packages that bring it.
function(quorl_decide_tests missing program tests packages)
  list(JOIN missing " and " missing)
  string(TOUPPER "${QUORL_TESTS}" choice)
  if(NOT missing)
    set(quorl_build_tests ON PARENT_SCOPE)
  elseif(choice STREQUAL "AUTO")
    message(NOTICE "quorl: building ${program} without its tests: ${missing} "
                   "not found (Debian: apt-get install ${packages})")
  else()
    message(FATAL_ERROR "quorl: ${tests} need ${missing}, not found. Install them "
                        "(Debian: apt-get install ${packages}) or configure with "
                        "-DQUORL_TESTS=OFF to build ${program} alone.")
  endif()
endfunction()
