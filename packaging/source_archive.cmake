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
