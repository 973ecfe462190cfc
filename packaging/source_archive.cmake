# `cmake --build BUILD --target source_archive` (a step of the `package`
# workflow) makes quorl-<version>.tar.gz of the files git tracks, at the
# commit checked out, all under quorl-<version>/. The unpacked tree needs no
# git to build and test.
add_custom_target(source_archive
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DOUTPUT=${PROJECT_BINARY_DIR}/quorl-${PROJECT_VERSION}.tar.gz
          -DPREFIX=quorl-${PROJECT_VERSION}
          -P ${CMAKE_CURRENT_LIST_DIR}/make_source_archive.cmake
  VERBATIM)

# The archive unpacked and built as the README's set-up says, run on the
# sample and a few tests passed there: a test of the package workflow (the
# release build), not of the README's test command.
if(QUORL_PACKAGE_TESTS)
  enable_testing()
  add_test(NAME packaging.source_archive
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/source_archive_test.sh ${PROJECT_BINARY_DIR}
            ${PROJECT_SOURCE_DIR} $<TARGET_FILE:quorl> ${PROJECT_SOURCE_DIR}/tests/data/LASTCALL.BBS
            ${PROJECT_VERSION})
  set_tests_properties(packaging.source_archive PROPERTIES
    ENVIRONMENT "CMAKE=${CMAKE_COMMAND}" SKIP_RETURN_CODE 77 TIMEOUT 1800)
endif()
